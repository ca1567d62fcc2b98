// Whole-document merge and in-place update.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "document/documentFixtures.h"
#include "syntax/fileWindow.h"

namespace colvane {
namespace {

using test::buildObjectStreamPdf;
using test::buildPdf;
using test::buildSimpleDocument;
using test::countOf;
using test::FixtureObject;
using test::objectText;
using test::TempDir;
using test::writeFixture;

// A one-page document with a form of two text fields; `form` is the AcroForm's body.
std::string formDocument(const std::string& form) {
    // Object 4 is both a field and a widget on the page. Object 5 is a field that no page
    // mentions, so it can be reached only through /Fields. Object 6 lets a caller give /DR as a
    // reference, while object 7 serves a /DR written out directly.
    return buildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << " + form + " >> >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>"},
         {4, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 50 20] /P 3 0 R >>"},
         {5, "<< /FT /Tx /T (b) /Rect [0 0 50 20] >>"},
         {6, "<< /Font << /Helv 7 0 R >> >>"},
         {7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
        "/Root 1 0 R");
}

TEST(Merge, FailureCodes) {
    TempDir dir;
    std::string input = writeFixture(dir, "in.pdf", buildSimpleDocument(2));
    C_pdfFile notOutput(input, openMode::readInput);
    C_pdfFile other(input, openMode::readInput);
    // Both forms of the call, by path and by open file, must refuse a destination that was opened
    // for reading.
    EXPECT_EQ(appendDocument(notOutput, input), -1);
    EXPECT_EQ(notOutput.lastError(), errorNotAnOutput);
    EXPECT_EQ(appendDocument(notOutput, other), -1);
    EXPECT_EQ(notOutput.lastError(), errorNotAnOutput);

    C_pdfFile out(dir.file("out.pdf"), openMode::createOutput);
    EXPECT_EQ(appendDocument(out, dir.file("missing.pdf")), -1);
    EXPECT_EQ(out.lastError(), errorInputInvalid);
    // A missing input does not finish the output: the later calls on it still report errors of
    // their input, and finish() succeeds further down.
    EXPECT_EQ(saveUpdate(out, dir.file("missing.pdf")), -1);
    EXPECT_EQ(out.lastError(), errorInputInvalid);

    std::string encrypted = writeFixture(
        dir, "enc.pdf",
        buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                  {3, "<< /Type /Page /Parent 2 0 R >>"},
                  {4, "<< /Filter /Standard /V 2 /R 3 /Length 128 /P -4 /O <00> /U <00> >>"}},
                 "/Root 1 0 R /Encrypt 4 0 R /ID [<01><01>]"));
    EXPECT_EQ(appendDocument(out, encrypted), -1);
    EXPECT_EQ(out.lastError(), errorCannotDecrypt);
    // None of the failed calls has left a page behind.
    EXPECT_EQ(out.pageCount(), 0);

    ASSERT_TRUE(out.finish());
    // The bytes are kept so that the refused calls can be shown to leave the finished file
    // untouched.
    std::string before = test::readFile(dir.file("out.pdf"));
    EXPECT_EQ(appendDocument(out, input), -1);
    EXPECT_EQ(out.lastError(), errorOutputFinished);
    EXPECT_EQ(saveUpdate(out, input), -1);
    EXPECT_EQ(out.lastError(), errorOutputFinished);
    EXPECT_EQ(test::readFile(dir.file("out.pdf")), before);
}

TEST(Merge, PagesOfWholeInputsAreCounted) {
    TempDir dir;
    std::string path = dir.file("out.pdf");
    {
        // The inner scope destroys the output object before the file is read back by other means.
        C_pdfFile out(path, openMode::createOutput);
        EXPECT_EQ(appendDocument(out, writeFixture(dir, "a.pdf", buildSimpleDocument(12))), 12);
        EXPECT_EQ(appendDocument(out, writeFixture(dir, "b.pdf", buildSimpleDocument(3))), 3);
        EXPECT_EQ(out.pageCount(), 15);
        // Zero stands for an output without a form, which matches the search for /AcroForm below.
        EXPECT_EQ(out.acroFormNumber(), 0);
        ASSERT_TRUE(out.finish());
    }
    EXPECT_EQ(test::qpdfPageCount(path), 15);
    EXPECT_TRUE(test::qpdfCheckClean(path));
    EXPECT_EQ(test::readFile(path).find("/AcroForm"), std::string::npos);
}

// An input cut short after its page list was read: only the pages still readable are
// inserted, and only they are counted. The page objects from the third on are larger than
// the buffers an input is read through, so that the cut is seen and not what a buffer
// still holds of them from the page list.
TEST(Merge, PagesThatCannotBeInsertedAreNotCounted) {
    TempDir dir;
    std::vector<test::FixtureObject> objects = test::labelledObjects(6, "T", 20000);
    for (test::FixtureObject& object : objects) {
        // Page objects have even numbers here and the third page is object 8. Inserting at
        // position 3 relies on a body that begins with "<< ", so that the padding becomes its
        // first key.
        if (object.number >= 8 && object.number % 2 == 0)
            object.body.insert(3,
                               "/Pad (" + std::string(2 * C_fileWindow::defaultSize, 'x') + ") ");
    }
    const std::string bytes = buildPdf(objects, "/Root 1 0 R");
    // The leading newline keeps "18 0 obj" from matching. Its position is also the new file size,
    // so the cut falls just before the third page object.
    const size_t third = bytes.find("\n8 0 obj");
    ASSERT_NE(third, std::string::npos);
    std::string inputPath = writeFixture(dir, "in.pdf", bytes);
    std::string path = dir.file("out.pdf");
    {
        C_pdfFile input(inputPath, openMode::readInput);
        ASSERT_TRUE(input.isOpen());
        // Asking for the count reads the page list while the file is still whole. With the cut
        // made first, the input would not be known to have six pages.
        ASSERT_EQ(input.pageCount(), 6);
        std::filesystem::resize_file(inputPath, third);
        C_pdfFile out(path, openMode::createOutput);
        // The result is the number of pages inserted, 2 of 6, and not -1: a partly readable input
        // is no failure of the call.
        EXPECT_EQ(appendDocument(out, input), 2);
        EXPECT_EQ(out.pageCount(), 2);
        ASSERT_TRUE(out.finish());
    }
    EXPECT_EQ(test::qpdfPageCount(path), 2);
    EXPECT_TRUE(test::qpdfCheckClean(path));
}

// In an input whose table had to be rebuilt, a stream's /Length reference that is wrong
// is written as the measured length; the object it named is not carried into the
// output, where nothing would refer to it.
TEST(Merge, ReplacedLengthObjectIsNotCarried) {
    TempDir dir;
    std::string bytes =
        buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                  {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"},
                  {4, "<< /Length 5 0 R >>\nstream\n0 0 1 rg 20 20 100 100 re f\nendstream"},
                  {5, "987654"}},
                 "/Root 1 0 R");
    // The page's offset three bytes off: the table is rebuilt.
    auto entry = [](size_t offset) {
        // An entry is ten digits, a space, five digits, a space and a letter, 18 characters in
        // all, so 24 hold it with its terminator.
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n", offset);
        return std::string(line);
    };
    // Adding 1 steps over the newline, giving the offset of the digit 3 as the table records it.
    const size_t third = bytes.find("\n3 0 obj") + 1;
    // Old and new entry have the same length, so nothing behind them moves and this is the one
    // offset that is wrong.
    bytes.replace(bytes.find(entry(third)), entry(third).size(), entry(third + 3));
    std::string inputPath = writeFixture(dir, "in.pdf", bytes);
    std::string path = dir.file("out.pdf");
    {
        C_pdfFile input(inputPath, openMode::readInput);
        C_pdfFile out(path, openMode::createOutput);
        EXPECT_EQ(appendDocument(out, input), 1);
        ASSERT_TRUE(out.finish());
    }
    EXPECT_EQ(test::qpdfPageCount(path), 1);
    EXPECT_TRUE(test::qpdfCheckClean(path));
    // The number would appear if either the length object or its value had been copied.
    EXPECT_EQ(test::readFile(path).find("987654"), std::string::npos);
}

TEST(Merge, FormsAreMergedInOrder) {
    TempDir dir;
    std::string path = dir.file("out.pdf");
    // The first form gives /DR as a reference and the second as a direct dictionary, so one merge
    // covers both. The second lists only field "b", although its page also carries the widget "a".
    std::string first = writeFixture(
        dir, "a.pdf", formDocument("/Fields [4 0 R 5 0 R] /DR 6 0 R /DA (/Helv 0 Tf)"));
    std::string second = writeFixture(
        dir, "b.pdf",
        formDocument("/Fields [5 0 R] /DR << /Font << /Helv 7 0 R >> >> /DA (/Helv 12 Tf 0 g)"
                     " /NeedAppearances true"));
    std::string empty = writeFixture(dir, "c.pdf", formDocument("/Fields []"));
    {
        C_pdfFile out(path, openMode::createOutput);
        // The empty form comes first: its page is appended, yet no form object is made for it, and
        // the next input with fields starts the form.
        EXPECT_EQ(appendDocument(out, empty), 1);
        EXPECT_EQ(out.acroFormNumber(), 0);
        EXPECT_EQ(appendDocument(out, first), 1);
        EXPECT_EQ(appendDocument(out, second), 1);
        ASSERT_TRUE(out.finish());
    }
    C_pdfFile back(path, openMode::readInput);
    ASSERT_TRUE(back.isOpen());
    // Two fields from the first input and one from the second, in the order of the appends; the
    // checks below index them by that order.
    ASSERT_EQ(back.fieldCount(), 3);
    EXPECT_NE(objectText(path, back.fields()[0]).find("/T (a)"), std::string::npos);
    EXPECT_NE(objectText(path, back.fields()[1]).find("/T (b)"), std::string::npos);
    // The second input's "b" is another field of the same name: it gets its own.
    EXPECT_NE(objectText(path, back.fields()[2]).find("/T (b#2)"), std::string::npos);
    // Its /Helv is another font object: it comes as /Helv_2, which its fields' /DA
    // names, while the fields of the first input go on inheriting the first /DA.
    EXPECT_EQ(back.defaultAppearance().bytes(), "/Helv 0 Tf");
    EXPECT_NE(objectText(path, back.fields()[2]).find("/DA (/Helv_2 12 Tf 0 g)"),
              std::string::npos);
    const std::string form = objectText(path, back.acroFormNumber());
    // The space after the name matters: "/Helv" alone would also match "/Helv_2".
    EXPECT_NE(form.find("/Helv "), std::string::npos) << form;
    EXPECT_NE(form.find("/Helv_2 "), std::string::npos) << form;
    // The first input does not set the flag and the second does, so one input asking for it is
    // enough.
    EXPECT_TRUE(back.needAppearances());
    EXPECT_TRUE(test::qpdfCheckClean(path));
}

TEST(Merge, DirectResourcesAreCarriedAsADictionary) {
    TempDir dir;
    std::string path = dir.file("out.pdf");
    // Both values are direct here: /DR is a dictionary inside the form and /DA a hexadecimal
    // string.
    std::string input = writeFixture(dir, "a.pdf",
                                     formDocument("/Fields [4 0 R] /DR << /Font << /Helv 7 0 R >> "
                                                  ">> /DA <2F48656C7620302054662030206729>"));
    {
        C_pdfFile out(path, openMode::createOutput);
        EXPECT_EQ(appendDocument(out, input), 1);
        ASSERT_TRUE(out.finish());
    }
    // The form is looked up as object 2, which holds only while the output hands out its numbers
    // in the present order.
    std::string form = objectText(path, 2);
    EXPECT_NE(form.find("/DR << /Font << /Helv "), std::string::npos) << form;
    // A hexadecimal /DA stays hexadecimal.
    EXPECT_NE(form.find("/DA <2f48656c7620302054662030206729>"), std::string::npos) << form;
    EXPECT_TRUE(test::qpdfCheckClean(path));
}

TEST(Merge, SaveUpdateRewritesTheReachableObjects) {
    TempDir dir;
    std::string input = writeFixture(
        dir, "in.pdf",
        buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>"},
                  {4, "<< /Length 0 >>\nstream\n\nendstream"},
                  {5, "(unreachable)"}},
                 "/Root 1 0 R", "%PDF-1.3\n"));
    std::string path = dir.file("out.pdf");
    {
        C_pdfFile out(path, openMode::createOutput);
        // The title is set before the update because saveUpdate finishes the output, and the Info
        // object is part of the count below.
        out.setInfo("/Title", "t", 1);
        EXPECT_EQ(saveUpdate(out, input), 0);
        // No call of finish() is needed after a successful update.
        EXPECT_TRUE(out.finished());
        EXPECT_EQ(out.writer()->table().count(), 6);  // entry 0, four objects, Info
        // The catalog is still object 1, the number it had in the input.
        EXPECT_EQ(out.writer()->table().rootObject(), 1);
    }
    std::string bytes = test::readFile(path);
    // The version comes from the input's header, while the line end is the output's own.
    EXPECT_EQ(bytes.substr(0, 10), "%PDF-1.3\r\n");
    EXPECT_EQ(bytes.find("(unreachable)"), std::string::npos);
    // The input's page root has /Kids between these two keys, so a match would mean that another
    // page root had been written beside it.
    EXPECT_EQ(bytes.find("/Type /Pages\r\n/Count"), std::string::npos);
    EXPECT_TRUE(test::qpdfCheckClean(path));
    EXPECT_EQ(test::qpdfPageCount(path), 1);
}

TEST(Merge, SaveUpdateWithoutACatalogFails) {
    TempDir dir;
    // The trailer names object 1 as the root, but the file has no such object.
    std::string input = writeFixture(
        dir, "in.pdf", buildPdf({{2, "<< /Type /Pages /Kids [] /Count 0 >>"}}, "/Root 1 0 R"));
    C_pdfFile out(dir.file("out.pdf"), openMode::createOutput);
    // Captures what the call prints to stderr, keeping it out of the test log; the text itself is
    // not checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(saveUpdate(out, input), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.lastError(), errorInputInvalid);
    // The output counts as finished although the update failed. A missing input, by contrast,
    // leaves it open, as the failure codes test shows.
    EXPECT_TRUE(out.finished());
}

TEST(Merge, SaveUpdateCarriesObjectsOfObjectStreams) {
    TempDir dir;
    // Catalog, page root and page are all packed, so nothing of the document can be reached
    // without decoding the stream.
    std::vector<FixtureObject> packed = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}};
    std::string input =
        writeFixture(dir, "in.pdf", buildObjectStreamPdf({}, packed, 4, "/Root 1 0 R"));
    std::string path = dir.file("out.pdf");
    {
        C_pdfFile out(path, openMode::createOutput);
        EXPECT_EQ(saveUpdate(out, input), 0);
    }
    EXPECT_TRUE(test::qpdfCheckClean(path));
    EXPECT_EQ(test::qpdfPageCount(path), 1);
    // The members are written as ordinary objects, and the stream that held them is not carried
    // along.
    EXPECT_EQ(countOf(test::readFile(path), "/ObjStm"), 0u);
}

}  // namespace
}  // namespace colvane
