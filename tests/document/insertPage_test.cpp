// Page insertion: result codes, kept and inherited keys, numbering, free entries.
#include <gtest/gtest.h>

#include "document/documentFixtures.h"
#include "stamps/stamps.h"

namespace colvane {
namespace {

using test::buildPdf;
using test::countOf;
using test::FixtureObject;
using test::objectText;
using test::TempDir;
using test::writeFixture;

// Inserts single pages of a small input into a new output and compares the resulting objects with
// exact text. The fixture builds the input from a list of objects and opens both files; calling it
// with a page number inserts that page under the output's page root. The output must be finished
// before its objects are read back from disk, so the tests insert first, finish, and then look up
// objects by the numbers they expect. Those numbers depend on the order in which references are
// met.
struct Insertion {
    // Declared first because outPath is made from it; being destroyed last, the directory also
    // outlives both open files.
    TempDir dir;
    std::string outPath = dir.file("out.pdf");
    std::unique_ptr<C_pdfFile> input;
    std::unique_ptr<C_pdfFile> output;

    explicit Insertion(const std::vector<FixtureObject>& objects) {
        input = std::make_unique<C_pdfFile>(
            writeFixture(dir, "in.pdf", buildPdf(objects, "/Root 1 0 R")), openMode::readInput);
        output = std::make_unique<C_pdfFile>(outPath, openMode::createOutput);
    }
    insertResult operator()(int32_t page) {
        return insertPage(*output, *input, page, output->pagesRoot());
    }
    std::string finished() {
        // A failed finish is recorded, but the file is still read, so later checks show what was
        // written.
        EXPECT_TRUE(output->finish());
        return test::readFile(outPath);
    }
};

const FixtureObject catalog{1, "<< /Type /Catalog /Pages 2 0 R >>"};

// The page root supplies /MediaBox, /Resources and /Rotate. Page 1 overrides the rotation, page 2
// the media box, and page 3 has none of them, so each page inherits a different set.
std::vector<FixtureObject> threePages() {
    return {catalog,
            {2,
             "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200]"
             " /Resources << /Font << /F1 6 0 R >> >> /Rotate 90 >>"},
            {3,
             "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Annots [8 0 R] /Rotate 180"
             " /Thumb 9 0 R /Trans << /S /R >> /Foo 9 0 R /StructParents 0 >>"},
            {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] /Contents [7 0 R] >>"},
            {5, "<< /Type /Page /Parent 2 0 R >>"},
            {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
            {7, "<< /Length 0 >>\nstream\n\nendstream"},
            {8, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P 3 0 R /Dest [4 0 R /Fit] >>"},
            {9, "<< /Thumb true >>"}};
}

TEST(InsertPage, ResultCodes) {
    Insertion t(threePages());
    // Pages count from 1, so both 0 and 4 lie outside a document of three.
    EXPECT_EQ(t(0), insertNoSuchPage);
    EXPECT_EQ(t(4), insertNoSuchPage);
    EXPECT_EQ(t(1), insertDone);

    // The directory does not exist, so this output cannot be created.
    C_pdfFile invalidOutput(t.dir.file("no/dir/out.pdf"), openMode::createOutput);
    EXPECT_EQ(insertPage(invalidOutput, *t.input, 1, 1), insertOutputInvalid);
    C_pdfFile missing(t.dir.file("missing.pdf"), openMode::readInput);
    EXPECT_EQ(insertPage(*t.output, missing, 1, 1), insertNoSuchPage);
    // The page list decides what is a page: insertion takes it whatever its /Type says.
    Insertion odd({catalog,
                   {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>"},
                   {3, "<< /Type (x) /Page >>"},
                   {4, "<< /Type /Template /MediaBox [0 0 9 9] >>"}});
    EXPECT_EQ(odd.input->pageCount(), 2);
    EXPECT_EQ(odd(1), insertDone);
    EXPECT_EQ(odd(2), insertDone);

    // Finishing comes last, since the insertions above need an output that is still open.
    ASSERT_TRUE(t.output->finish());
    EXPECT_EQ(t(1), insertOutputFinished);
}

TEST(InsertPage, KeptDroppedAndInheritedKeys) {
    Insertion t(threePages());
    ASSERT_EQ(t(1), insertDone);
    ASSERT_EQ(t(2), insertDone);
    ASSERT_EQ(t(3), insertDone);
    t.finished();
    // Numbering: page 1 is 2, its contents 3, its annotation 4 (page 2 gets free entry 5
    // from the link), the inherited font 6.
    std::string first = objectText(t.outPath, 2);
    // The whole text is compared, which also shows that /Thumb, /Trans, /Foo and /StructParents
    // are gone. The page's own /Rotate 180 wins over the inherited 90, and inherited keys follow
    // its own.
    EXPECT_EQ(
        first,
        "2 0 obj\r\n<<\r\n/Type /Page\r\n/Parent 1 0 R\r\n/Contents 3 0 R\r\n/Annots [4 0 R]\r\n"
        "/Rotate 180\r\n/MediaBox [0 0 200 200]\r\n/Resources << /Font << /F1 6 0 R >> >>\r\n"
        ">>\r\nendobj");
    // The link named input pages 3 and 4. Page 2 already has its number 5 here, although it was
    // inserted later.
    EXPECT_NE(objectText(t.outPath, 4).find("/P 2 0 R /Dest [5 0 R /Fit]"), std::string::npos);
    std::string second = objectText(t.outPath, 5);
    // Page 2 fills the entry reserved for it, and its /Contents names the same object 3 as page 1
    // instead of a second copy.
    EXPECT_EQ(second,
              "5 0 obj\r\n<<\r\n/Type /Page\r\n/Parent 1 0 R\r\n/MediaBox [0 0 50 50]\r\n"
              "/Contents [3 0 R]\r\n/Resources << /Font << /F1 6 0 R >> >>\r\n/Rotate "
              "90\r\n>>\r\nendobj");
    // Number 6 went to the font, so the third page is object 7.
    std::string third = objectText(t.outPath, 7);
    EXPECT_NE(
        third.find(
            "/MediaBox [0 0 200 200]\r\n/Resources << /Font << /F1 6 0 R >> >>\r\n/Rotate 90"),
        std::string::npos);
    // Inherited values are written into the pages, not into the output's page root.
    EXPECT_EQ(objectText(t.outPath, 1).find("/Rotate"), std::string::npos);
    EXPECT_TRUE(test::qpdfCheckClean(t.outPath));
    EXPECT_EQ(test::qpdfPageCount(t.outPath), 3);
}

TEST(InsertPage, NearerAncestorsWin) {
    Insertion t(
        {catalog,
         {2,
          "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Far 1 >> /CropBox [0 0 9 9] >>"},
         {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /Resources << /Near 1 >> >>"},
         {4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 10 10] >>"}});
    ASSERT_EQ(t(1), insertDone);
    t.finished();
    // The nearer /Resources is taken whole: /Far is not merged into it. /CropBox is missing from
    // the nearer node and so comes from the one above.
    EXPECT_EQ(objectText(t.outPath, 2),
              "2 0 obj\r\n<<\r\n/Type /Page\r\n/Parent 1 0 R\r\n/MediaBox [0 0 10 10]\r\n"
              "/Resources << /Near 1 >>\r\n/CropBox [0 0 9 9]\r\n>>\r\nendobj");
}

TEST(InsertPage, GlobalRotationReplacesThePagesOwn) {
    Insertion t(threePages());
    // An angle of 45 is not accepted and gives 0; 180 is returned as set.
    EXPECT_EQ(setRotation(*t.output->outputDocument(), 45), 0);
    EXPECT_EQ(setRotation(*t.output->outputDocument(), 180), 180);
    ASSERT_EQ(t(1), insertDone);
    ASSERT_EQ(t(3), insertDone);
    std::string out = t.finished();
    // Page 1 has its own /Rotate and page 3 would inherit one. The single match in the whole file
    // is the one in the page root.
    EXPECT_EQ(countOf(out, "/Rotate"), 1u);
    EXPECT_NE(objectText(t.outPath, 1).find("/Rotate 180\r\n"), std::string::npos);
}

TEST(InsertPage, TheSamePageTwiceAndPagesNotInserted) {
    Insertion t(threePages());
    ASSERT_EQ(t(1), insertDone);
    ASSERT_EQ(t(1), insertDone);
    std::string out = t.finished();
    // Two kids entries name object 2 and its text occurs twice, so the second insertion reuses the
    // number.
    EXPECT_EQ(countOf(out, "   2 0 R\r\n"), 2u);
    EXPECT_EQ(countOf(out, "2 0 obj\r\n<<\r\n/Type /Page"), 2u);
    // Page 2, named only by the link, stays a free entry.
    EXPECT_EQ(t.output->writer()->table().getType(5), 'f');
    EXPECT_EQ(test::qpdfPageCount(t.outPath), 2);
    // One page object twice in /Kids: qpdf warns that it appears more than once and reads
    // a copy. Known and left as it is; only errors fail here.
    EXPECT_TRUE(test::qpdfCheckReadable(t.outPath));
}

TEST(InsertPage, PageDictionariesOfAnyLengthAreRead) {
    std::string annots;
    // Seven characters 800 times make an array of 5600 bytes.
    for (int i = 0; i < 800; ++i) annots += "10 0 R ";
    Insertion t(
        {catalog,
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /Annots [" + annots + "] /MediaBox [0 0 10 10] >>"},
         {10, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>"}});
    ASSERT_EQ(t(1), insertDone);
    t.finished();
    std::string page = objectText(t.outPath, 2);
    // Input object 10 becomes object 3 once, and the 800 references all name it.
    EXPECT_EQ(countOf(page, "3 0 R"), 800u);
    EXPECT_NE(page.find("/MediaBox [0 0 10 10]"), std::string::npos);
}

}  // namespace
}  // namespace colvane
