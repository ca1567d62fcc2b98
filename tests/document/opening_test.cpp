// Opening inputs and outputs, reading objects, forms and information.
#include <gtest/gtest.h>

#include <filesystem>

#include "document/documentFixtures.h"

namespace colvane {
namespace {

using test::buildObjectStreamPdf;
using test::buildPdf;
using test::FixtureObject;
using test::TempDir;
using test::writeFixture;

// These three make a minimal document: catalog 1 names tree root 2, which lists page 3. The
// numbers are tied to the references inside the bodies and to the "/Root 1 0 R" the tests pass, so
// renumbering one means changing them all.
const FixtureObject catalog{1, "<< /Type /Catalog /Pages 2 0 R >>"};
const FixtureObject onePageRoot{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
const FixtureObject onePage{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};

TEST(Opening, OutputStartsWithHeaderAndReservesTheTreeRoot) {
    TempDir dir;
    std::string path = dir.file("out.pdf");
    {
        C_pdfFile out(path, openMode::createOutput);
        ASSERT_TRUE(out.isOpen());
        EXPECT_EQ(out.pagesRoot(), 1);
        // The two entries are entry 0, which heads the free list, and the tree root reserved as
        // number 1.
        EXPECT_EQ(out.writer()->table().count(), 2);
        // The version line takes 10 bytes with its line end. The second line takes 7: the percent
        // sign, four bytes above 127 and the line end.
        EXPECT_EQ(out.position(), 17);
        // The output goes out of scope right after this, so it is gone before the file is read
        // back and handed to qpdf.
        ASSERT_TRUE(out.finish());
    }
    std::string bytes = test::readFile(path);
    EXPECT_EQ(bytes.substr(0, 17), std::string("%PDF-1.4\r\n%\351\340\350\371\r\n"));
    EXPECT_TRUE(test::qpdfCheckClean(path));
    EXPECT_EQ(test::qpdfPageCount(path), 0);
}

TEST(Opening, LongFileNamesOpenAsGiven) {
    TempDir dir;
    // Each round adds 41 characters, a slash and 40 letters, so a shorter start ends between 230
    // and 270. That leaves 25 to 65 letters for the file name, and no path component built here
    // comes near the common limit of 255.
    std::string directory = dir.path();
    while (directory.size() < 230) directory += "/" + std::string(40, 'd');
    std::filesystem::create_directories(directory);
    // The 5 stands for the slash and ".pdf", which brings the whole path to exactly 300
    // characters.
    std::string path = directory + "/" + std::string(300 - directory.size() - 5, 'n') + ".pdf";
    ASSERT_EQ(path.size(), 300u);
    test::writeFile(path, buildPdf({catalog, onePageRoot, onePage}, "/Root 1 0 R"));
    C_pdfFile in(path, openMode::readInput);
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(in.pageCount(), 1);
    // The short form of the name is cut to 254 characters, while the file is opened by the full
    // one.
    EXPECT_EQ(std::string(in.fileName()), path.substr(0, 254));
    EXPECT_EQ(in.fullFileName(), path);
    C_pdfFile out(directory + "/" + std::string(300 - directory.size() - 5, 'o') + ".pdf",
                  openMode::createOutput);
    EXPECT_TRUE(out.isOpen());
}

TEST(Opening, MissingFilesAndTablesGiveInvalidDocuments) {
    TempDir dir;
    C_pdfFile missing(dir.file("none.pdf"), openMode::readInput);
    // A document that failed to open can still be asked for its pages; it answers 0 and does not
    // fail.
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(missing.pageCount(), 0);
    EXPECT_EQ(missing.firstPage(), 0);
    C_pdfFile notPdf(writeFixture(dir, "x.pdf", "hello"), openMode::readInput);
    EXPECT_FALSE(notPdf.isOpen());
    // The parent directories do not exist, so the output cannot be created, and finishing it must
    // report failure too.
    C_pdfFile cannotCreate(dir.file("no/such/dir/out.pdf"), openMode::createOutput);
    EXPECT_FALSE(cannotCreate.isOpen());
    EXPECT_FALSE(cannotCreate.finish());
}

TEST(Opening, WithoutInfoTheInfoStringsStayEmpty) {
    TempDir dir;
    std::string path =
        writeFixture(dir, "a.pdf", buildPdf({catalog, onePageRoot, onePage}, "/Root 1 0 R"));
    // The capture surrounds the constructor because opening the file is the step that must stay
    // silent.
    testing::internal::CaptureStderr();
    C_pdfFile in(path, openMode::readInput);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(in.isOpen());
    // A file without /Info is not damaged: nothing to say about it.
    EXPECT_EQ(err, "");
    for (int32_t i = 0; i < C_pdfFile::infoKeyCount(); ++i) EXPECT_TRUE(in.infoValue(i).empty());
}

TEST(Opening, InfoValuesAreReadWhole) {
    TempDir dir;
    std::string utf16 = "<FEFF00480069>";  // "Hi" in UTF-16
    std::string longTitle(400, 'x');
    std::string path = writeFixture(dir, "a.pdf",
                                    buildPdf({catalog,
                                              onePageRoot,
                                              onePage,
                                              {4, "<< /Title (" + longTitle + ") /Author " + utf16 +
                                                      " /Subject 5 0 R /Keywords (a\\(b\\)c) >>"},
                                              {5, "(indirect)"}},
                                             "/Root 1 0 R /Info 4 0 R"));
    C_pdfFile in(path, openMode::readInput);
    std::string value;
    ASSERT_TRUE(in.getInfo("/Title", value));
    EXPECT_EQ(value, longTitle);
    ASSERT_TRUE(in.getInfo("/Author", value));
    // The explicit length of 6 is needed because the value holds zero bytes, at which a plain
    // literal would end. The bytes stay UTF-16 with their byte order mark; nothing is converted.
    EXPECT_EQ(value, std::string("\xFE\xFF\0H\0i", 6));
    ASSERT_TRUE(in.getInfo("/Subject", value));
    // /Subject is given as a reference to object 5. The key counts as present, but the value comes
    // back empty and not as the string of that object.
    EXPECT_EQ(value, "");
    ASSERT_TRUE(in.getInfo("/Keywords", value));
    // The backslashes that escape the parentheses are removed, which leaves five characters.
    EXPECT_EQ(value, "a(b)c");
    EXPECT_FALSE(in.getInfo("/title", value));
    char small[4];
    // Five characters do not fit in four bytes. The call then returns a number above the buffer
    // size and leaves an empty string, not a cut one, so a caller must compare the result with the
    // size it passed.
    EXPECT_GT(in.getInfo(small, sizeof small, "/Keywords"), 4);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(in.getInfo(small, sizeof small, "/Nope"), 0);
}

TEST(Opening, PageCountThroughAReference) {
    TempDir dir;
    std::string path = writeFixture(
        dir, "a.pdf",
        buildPdf({catalog, {2, "<< /Type /Pages /Kids [3 0 R] /Count 5 0 R >>"}, onePage, {5, "1"}},
                 "/Root 1 0 R"));
    C_pdfFile in(path, openMode::readInput);
    // The declared count is the number in object 5, which /Count refers to. The other count must
    // agree with it here because the tree really holds one page.
    EXPECT_EQ(in.declaredPageCount(), 1);
    EXPECT_EQ(in.pageCount(), 1);
}

TEST(Opening, ReadObjectTakesLongObjectsWholeAndEndsUnterminatedOnes) {
    TempDir dir;
    std::string big(12000, 'a');
    std::string bytes =
        buildPdf({catalog, onePageRoot, onePage, {4, "(" + big + ")"}}, "/Root 1 0 R");
    std::string path = writeFixture(dir, "a.pdf", bytes);
    C_pdfFile in(path, openMode::readInput);
    S_objectText object;
    ASSERT_TRUE(in.readObject(4, object));
    // bodyEnd is the offset in bytes at which the closing "endobj" starts, so the text before it
    // is the object without its end.
    EXPECT_EQ(object.bytes.compare(object.bodyEnd, 6, "endobj"), 0);
    EXPECT_NE(object.bytes.find(big), std::string::npos);

    std::string cut = buildPdf({catalog, onePageRoot, onePage, {4, "(abc)"}}, "/Root 1 0 R");
    // The search starts at the header of object 4 because the earlier objects have an "endobj" of
    // their own. The replacement has the same length, so the offsets in the table stay right.
    size_t at = cut.find("4 0 obj");
    // Object 4 is the last one: without its "endobj" it ends where the table starts.
    cut.replace(cut.find("endobj", at), 6, "endobX");
    std::string path2 = writeFixture(dir, "b.pdf", cut);
    C_pdfFile in2(path2, openMode::readInput);
    ASSERT_TRUE(in2.isOpen());
    ASSERT_TRUE(in2.readObject(4, object));
    // The file has no "endobj" for this object any more, yet the text handed out still ends with
    // one at bodyEnd, so callers need no special case.
    EXPECT_EQ(object.bytes.compare(object.bodyEnd, 6, "endobj"), 0);
    EXPECT_EQ(object.bytes.substr(0, object.bodyEnd), "4 0 obj\n(abc)\nendobX\n");
    // No object 99 is in the table, so the read fails.
    EXPECT_FALSE(in2.readObject(99, object));
}

TEST(Opening, ObjectsOfObjectStreamsAreReadAndEachStreamDecodedOnce) {
    TempDir dir;
    std::vector<FixtureObject> packed = {
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
        {6,
         "<< /Fields 7 0 R /DA (/Helv 0 Tf 0 g) /NeedAppearances true"
         " /DR << /Font << /Helv 9 0 R >> >> >>"},
        {7, "[10 0 R 11 0 R]"},
        {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {12, "(" + std::string(30000, 'q') + ")"},
    };
    std::string path =
        writeFixture(dir, "a.pdf", buildObjectStreamPdf({}, packed, 5, "/Root 1 0 R", 8));
    C_pdfFile in(path, openMode::readInput);
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(in.pageCount(), 2);
    EXPECT_EQ(in.pageObjectNumber(2), 4);
    EXPECT_EQ(in.acroFormNumber(), 6);
    // Objects 10 and 11 are not among the packed ones: the list holds the numbers found in the
    // array, whether or not they lead to an object.
    EXPECT_EQ(in.fields(), (std::vector<int32_t>{10, 11}));
    EXPECT_EQ(in.defaultAppearance().bytes(), "/Helv 0 Tf 0 g");
    EXPECT_TRUE(in.needAppearances());
    // /DR is a dictionary written in place here, not a reference, and 0 is the answer for that.
    EXPECT_EQ(in.defaultResources(), 0);
    // The catalog, the page tree, the form and its field array all came from the same stream, and
    // it was inflated just once for all of them.
    EXPECT_EQ(in.objectStreamDecodes(), 1u);
    S_objectText object;
    ASSERT_TRUE(in.readObject(9, object));
    EXPECT_NE(object.bytes.find("/BaseFont /Helvetica"), std::string::npos);
    // Members of an object stream are stored without "endobj"; the reader supplies it, so the
    // result looks like that of a plain object.
    EXPECT_EQ(object.bytes.compare(object.bodyEnd, 6, "endobj"), 0);
    // The stream is far longer than any first read; it is taken whole.
    ASSERT_TRUE(in.readObject(12, object));
    EXPECT_NE(object.bytes.find(std::string(30000, 'q') + ")"), std::string::npos);
    EXPECT_EQ(in.objectStreamDecodes(), 1u);
}

TEST(Opening, AcroFormForms) {
    struct Case {
        const char* catalog;
        std::vector<FixtureObject> extra;
        // The object number when the catalog refers to the form, -1 when the dictionary is written
        // in the catalog itself, 0 when there is none.
        int32_t acroForm;
        std::vector<int32_t> fields;
    };
    std::vector<Case> cases = {
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm 7 0 R >>",
         {{7, "<< /Fields [3 0 R] >>"}},
         7,
         {3}},
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R 4 0 R] >> >>", {}, -1, {3, 4}},
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm <</Fields[3 0 R 4 0 R]>> >>", {}, -1, {3, 4}},
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields 8 0 R >> >>",
         {{8, "[5 0 R]"}},
         -1,
         {5}},
        {"<< /Type /Catalog /Pages 2 0 R >>", {}, 0, {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The catalog of the case takes number 1 in place of the shared one, and the extra objects
        // use numbers from 7 up to stay clear of the page and its root.
        std::vector<FixtureObject> objects = {{1, c.catalog}, onePageRoot, onePage};
        objects.insert(objects.end(), c.extra.begin(), c.extra.end());
        C_pdfFile in(writeFixture(dir, "a.pdf", buildPdf(objects, "/Root 1 0 R")),
                     openMode::readInput);
        EXPECT_EQ(in.acroFormNumber(), c.acroForm) << c.catalog;
        EXPECT_EQ(in.fields(), c.fields) << c.catalog;
    }
    C_pdfFile none("", openMode::readInput);
    EXPECT_EQ(none.readAcroForm("[1 0 R]", 7), -1);
}

}  // namespace
}  // namespace colvane
