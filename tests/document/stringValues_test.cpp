// Literal strings in the objects of an input are text: page insertion, the page list
// and the object transfer read what a string holds as neither a key, nor a dictionary
// end, nor a reference, escapes and nested parentheses honoured.
#include <gtest/gtest.h>

#include "document/documentFixtures.h"

namespace colvane {
namespace {

using test::buildPdf;
using test::FixtureObject;
using test::TempDir;
using test::writeFixture;

// Builds small PDFs whose literal strings hold text shaped like keys, references and closing
// brackets, and checks that reading them is not misled. Each S_page case gives a page dictionary
// and an annotation; inserted() puts that page into a new output and returns the output's bytes,
// which the first test searches for text that must or must not be there. The other two tests only
// open an input and ask for its page list and page tree root. Object 9 is the decoy in them, valid
// in itself, so that following it gives a wrong answer and not a read error.
struct S_page {
    const char* name;
    std::string page;        // the page dictionary, object 3
    std::string annotation;  // object 8
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// The whole output after inserting page 1 of a document with the given page and
// annotation; object 9 is marked so that its transfer shows.
std::string inserted(const S_page& c, const std::string& kids = "[3 0 R]") {
    // The case pages carry no /MediaBox, so they depend on inheriting the one in object 2.
    const std::vector<FixtureObject> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids " + kids + " /Count 1 /MediaBox [0 0 200 200] >>"},
        {3, c.page},
        {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {7, "<< /Length 0 >>\nstream\n\nendstream"},
        {8, c.annotation},
        {9, "<< /Marker true >>"},
    };
    TempDir dir;
    C_pdfFile in(writeFixture(dir, "in.pdf", buildPdf(objects, "/Root 1 0 R")),
                 openMode::readInput);
    const std::string outPath = dir.file("out.pdf");
    {
        // The inner scope ends the output's life before the file is checked and read back below.
        C_pdfFile out(outPath, openMode::createOutput);
        EXPECT_EQ(in.pageCount(), 1) << c.name;
        EXPECT_EQ(insertPage(out, in, 1, out.pagesRoot()), insertDone) << c.name;
        EXPECT_TRUE(out.finish()) << c.name;
    }
    std::string report;
    EXPECT_TRUE(test::qpdfCheckClean(outPath, &report)) << c.name << "\n" << report;
    return test::readFile(outPath);
}

TEST(StringValues, PageInsertionAndTransferLeaveStringsAlone) {
    const std::string page = "<< /Type /Page /Parent 2 0 R /Contents 7 0 R ";
    const std::string note = "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] ";
    const std::string plainNote = note + "/Contents (note) >>";
    // In the first three cases the string runs to the last parenthesis: (x\) /Annots [8 0 R]) is
    // one value, and a reader that stops at the escaped parenthesis finds an /Annots key and
    // brings object 8 along. Since /Annots must be absent from the whole output, /Foo with its
    // string must not be copied either. The last case is the counterpart: (x\)) does end, so
    // /Popup is a real reference that must be followed and renumbered.
    const S_page cases[] = {
        {"escaped parenthesis",
         page + "/Foo (x\\) /Annots [8 0 R]) >>",
         plainNote,
         {},
         {"/Annots", "/Subtype /Text"}},
        {"escape inside nesting",
         page + "/Foo (a(b\\)c) /Annots [8 0 R]) >>",
         plainNote,
         {},
         {"/Annots", "/Subtype /Text"}},
        {"string right after a name",
         page + "/Foo/Bar(x\\) /Annots [8 0 R]) >>",
         plainNote,
         {},
         {"/Annots", "/Subtype /Text"}},
        {"dictionary end in a string",
         page + "/Resources << /Font << /F1 6 0 R >> /X (>>) >> /Annots [8 0 R] >>",
         plainNote,
         {"/X (>>) >>", "/Annots [", "/Subtype /Text"},
         {}},
        {"reference in a string",
         page + "/Annots [8 0 R] >>",
         note + "/Contents (see 9 0 R) >>",
         {"(see 9 0 R)", "/Subtype /Text"},
         {"/Marker"}},
        {"reference after an escaped parenthesis",
         page + "/Annots [8 0 R] >>",
         note + "/Contents (x\\) 9 0 R) >>",
         {"(x\\) 9 0 R)"},
         {"/Marker"}},
        {"reference after a string",
         page + "/Annots [8 0 R] >>",
         note + "/Contents (x\\)) /Popup 9 0 R >>",
         {"/Marker", "(x\\))"},
         {"/Popup 9 0 R"}},
    };
    for (const S_page& c : cases) {
        const std::string out = inserted(c);
        for (const std::string& text : c.present)
            EXPECT_NE(out.find(text), std::string::npos) << c.name << ": " << text << "\n" << out;
        for (const std::string& text : c.absent)
            EXPECT_EQ(out.find(text), std::string::npos) << c.name << ": " << text << "\n" << out;
    }
}

// The /Count of 1 hides a misreading from the page count, so the object number of page 1 decides:
// taking the reference inside the string gives 9 instead of 3. In the third input the string holds
// a closing bracket, and ending the array there leaves no kids.
TEST(StringValues, KidsInsideAStringAreNoKids) {
    for (const char* kids : {"[(9 0 R) 3 0 R]", "[(\\) 9 0 R) 3 0 R]", "[(]) 3 0 R]"}) {
        const std::vector<FixtureObject> objects = {
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, std::string("<< /Type /Pages /Kids ") + kids + " /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
            {9, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] >>"},
        };
        TempDir dir;
        C_pdfFile in(writeFixture(dir, "in.pdf", buildPdf(objects, "/Root 1 0 R")),
                     openMode::readInput);
        EXPECT_EQ(in.pageCount(), 1) << kids;
        EXPECT_EQ(in.pageObjectNumber(1), 3) << kids;
    }
}

// The false /Pages stands before the real one, so a search for the first match finds it. It leads
// to an empty page tree, and a misreading gives root 9 with 0 pages instead of root 2 with 1.
TEST(StringValues, CatalogKeysInsideAStringAreNoKeys) {
    for (const char* lang : {"(x /Pages 9 0 R)", "(x\\) /Pages 9 0 R)", "(a(b)/Pages 9 0 R)"}) {
        const std::vector<FixtureObject> objects = {
            {1, std::string("<< /Type /Catalog /Lang ") + lang + " /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
            {9, "<< /Type /Pages /Kids [] /Count 0 >>"},
        };
        TempDir dir;
        C_pdfFile in(writeFixture(dir, "in.pdf", buildPdf(objects, "/Root 1 0 R")),
                     openMode::readInput);
        EXPECT_EQ(in.pagesRoot(), 2) << lang;
        EXPECT_EQ(in.pageCount(), 1) << lang;
    }
}

}  // namespace
}  // namespace colvane
