// A page that refers to an object the input lacks still comes out, and the rest of the
// document stays readable by viewers.
#include <gtest/gtest.h>

#include "support/pdfFixture.h"
#include "support/run.h"

namespace colvane::test {
namespace {

// Page 1 (object 4) takes its /Contents from object 99, which the fixture never defines, while
// page 2 is complete, so any damage to page 2 comes from how the missing reference was handled.
TEST(MissingObject, ReferenceToAMissingObjectLeavesTheOtherPagesReadable) {
    // The /Length of 34 in object 7 counts the 33 characters of the text line plus its newline.
    std::vector<FixtureObject> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2,
         "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 /MediaBox [0 0 200 200]"
         " /Resources << /Font << /F1 3 0 R >> >> >>"},
        {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Contents 99 0 R >>"},
        {6, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>"},
        {7, "<< /Length 34 >>\nstream\nBT /F1 48 Tf 50 80 Td (Two) Tj ET\nendstream"},
    };
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.pdf"), buildPdf(objects, "/Root 1 0 R")));
    RunResult run = runColvane("-Ma.pdf -dout.pdf", dir.path());
    // The exit code is the number of pages written, so the page without contents still counts.
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf")));
    // Object number 0 is never a usable object. The leading space keeps a valid reference such as
    // "10 0 R" from matching.
    EXPECT_EQ(readFile(dir.file("out.pdf")).find(" 0 0 R"), std::string::npos);
    RunResult text = runShell("pdftotext -f 2 -l 2 out.pdf -", dir.path());
    EXPECT_NE(text.out.find("Two"), std::string::npos) << text.out << text.err;
}

// Standard error speaks of an object only when one is missing, and names the file.
TEST(MissingObject, OnlyAMissingObjectIsReportedOnStandardError) {
    const std::vector<FixtureObject> pages = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
    };
    struct S_case {
        const char* what;
        std::string trailer;
        // The whole of standard error, so an empty string demands silence and a repeated message
        // fails.
        std::string err;
    };
    const std::vector<S_case> cases = {
        {"without /Info", "/Root 1 0 R", ""},
        {"with /Info", "/Root 1 0 R /Info 4 0 R", ""},
        {"/Info names an object the file lacks", "/Root 1 0 R /Info 9 0 R",
         "offset null, objet 9, file ./a.pdf\r\n"},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FixtureObject> objects = pages;
        // Object 4 is added in every case; only the trailer decides whether /Info is absent,
        // resolves to it or points at missing object 9.
        objects.push_back({4, "<< /Title (t) >>"});
        TempDir dir;
        ASSERT_TRUE(writeFile(dir.file("a.pdf"), buildPdf(objects, c.trailer)));
        // Writing an output and only listing the input must report the same.
        for (const char* args : {"-Ma.pdf -dout.pdf", "-Ma.pdf -gAT"}) {
            RunResult run = runColvane(args, dir.path());
            EXPECT_EQ(run.err, c.err) << args;
        }
    }
}

}  // namespace
}  // namespace colvane::test
