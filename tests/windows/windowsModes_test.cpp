// The information listing and the in-place update by colvane.exe under wine64.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "e2e/assemblyHelpers.h"
#include "support/corpus.h"
#include "support/run.h"
#include "windows/windowsRun.h"

namespace colvane::test {
namespace {

namespace fs = std::filesystem;

// Adds the Info dictionary as object 40 to the labelled pages and points the trailer's /Info at
// it. The body goes in as raw PDF syntax, so callers supply the << >> and the string delimiters;
// 40 must stay clear of the numbers labelledObjects uses.
std::string documentWithInfo(const std::string& infoBody, int pages) {
    std::vector<FixtureObject> objects = labelledObjects(pages);
    objects.push_back({40, infoBody});
    return buildPdf(objects, "/Root 1 0 R /Info 40 0 R");
}

// Reads the title back through the host's pdfinfo, so the check does not rest on colvane's own
// listing. Returns an empty string when no "Title:" line is printed.
std::string titleOf(const std::string& pdf) {
    RunResult r = runShell("pdfinfo " + shellQuote(pdf));
    const std::string key = "Title:";
    const size_t at = r.out.find(key);
    if (at == std::string::npos) return "";
    size_t start = r.out.find_first_not_of(' ', at + key.size());
    return r.out.substr(start, r.out.find('\n', start) - start);
}

TEST(WindowsListing, Lines) {
    SKIP_WITHOUT_WINDOWS_EXE();
    TempDir dir;
    fs::create_directories(dir.file("sub"));
    writeFile(dir.file("a.pdf"), documentWithInfo("<< /Title (Plan) /Author (Ann) >>", 2));
    writeFile(dir.file("sub/b.pdf"), labelledDocument("B", 3));
    copyInto(corpusDir() + "/rc4-40-empty-user.pdf", dir.file("c.pdf"));
    // The expected count for the encrypted file comes from qpdf, not from a number written here.
    const int encryptedPages = qpdfPageCount(dir.file("c.pdf"));
    RunResult r = runWindows("'-M*.pdf' -r -gHFNAT", dir.path());
    // Each value ends with its own semicolon, an absent one too: sub\b.pdf has no Author or Title,
    // so its count 3 is followed by one closing semicolon and two empty fields, "3;;;".
    EXPECT_EQ(r.out,
              "file name;number of pages;Author;Title;\r\n"
              ".\\a.pdf;2;Ann;Plan;\r\n"
              ".\\c.pdf;" +
                  std::to_string(encryptedPages) +
                  ";;;\r\n"
                  ".\\sub\\b.pdf;3;;;\r\n");
    EXPECT_EQ(r.exitCode, 0);

    RunResult security = runWindows("-Mc.pdf -gFC -S", dir.path());
    EXPECT_EQ(security.out, ".\\c.pdf;/Standard;40;0;\r\n");
    // With no match the whole output is the digit, without a line end.
    RunResult none = runWindows("'-M*.xyz' -gN", dir.path());
    EXPECT_EQ(none.out, "0");
    // Listing creates no files. The set holds top-level names, so "sub" stands for the folder and
    // its b.pdf.
    EXPECT_EQ(allNames(dir.path()), (std::set<std::string>{"a.pdf", "c.pdf", "sub"}));
}

// UTF-16 values list in the console's code page, "?" for a character it lacks.
TEST(WindowsListing, Utf16ValuesInTheConsolesCodePage) {
    SKIP_WITHOUT_WINDOWS_EXE();
    TempDir dir;
    // After the byte order mark FEFF come 0041 "A", 0042 "B", 0020 a blank and 6F22, a Chinese
    // character outside the code page, hence "AB ?".
    writeFile(dir.file("a.pdf"),
              documentWithInfo("<< /Title <FEFF0041004200206F22> /Author (Ann) >>", 1));
    RunResult r = runWindows("-Ma.pdf -gAT", dir.path());
    EXPECT_EQ(r.out, "Ann;AB ?;\r\n");
}

TEST(WindowsListing, OutlineLines) {
    SKIP_WITHOUT_WINDOWS_EXE();
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 3));
    writeFile(dir.file("marks.txt"), "/FitH\r\n1 0 1 1 One\r\n2 1 1 3 Three\r\n");
    RunResult made = runWindows("-Ma.pdf -dout.pdf -omarks.txt", dir.path());
    EXPECT_EQ(made.out, versionLine() + ".\\a.pdf inserted (3 page(s)).\r\nsignets integres\r\n" +
                            endLine(3));
    // Lists the output of the run above, so the outline is read back from the written PDF.
    RunResult listed = runWindows("-Mout.pdf -gFO", dir.path());
    EXPECT_EQ(listed.out.substr(0, 10), ".\\out.pdf;");
    EXPECT_NE(listed.out.find("One"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Three"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.substr(listed.out.size() - 3), ";\r\n");
}

// The old version goes to "<name>.pdfbak" (replacing an older backup), the new one takes
// the name; K removes the backup after a successful rewrite; a read-only file stays.
TEST(WindowsUpdate, NewVersionAndBackup) {
    SKIP_WITHOUT_WINDOWS_EXE();
    TempDir dir;
    const std::string original = documentWithInfo("<< /Title (Old) /Author (Ann) >>", 2);
    writeFile(dir.file("a.pdf"), original);
    // Seeded so that the later comparison with the original proves an older backup is overwritten.
    writeFile(dir.file("a.pdf.pdfbak"), "an older backup");
    // The underscore in the argument arrives as a blank: New_title is stored as "New title".
    RunResult r = runWindows("-Ma.pdf -u -sTNew_title", dir.path());
    EXPECT_EQ(r.out, "file .\\a.pdf updated\r\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("a.pdf.pdfbak")), original);
    EXPECT_EQ(titleOf(dir.file("a.pdf")), "New title");
    EXPECT_EQ(qpdfPageCount(dir.file("a.pdf")), 2);
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(dir.file("a.pdf"), &report)) << report;
    // Backups are no inputs of later updates.
    RunResult again = runWindows("'-M*' -uK -sTThird", dir.path());
    // The pattern also matches a.pdf.pdfbak; the single line shows that it was passed over.
    EXPECT_EQ(again.out, "file .\\a.pdf updated\r\n");
    EXPECT_EQ(titleOf(dir.file("a.pdf")), "Third");
    // Still the first version, titled Old, and not the "New title" one that this run replaced.
    EXPECT_EQ(readFile(dir.file("a.pdf.pdfbak")), original);
    EXPECT_EQ(allNames(dir.path()), (std::set<std::string>{"a.pdf", "a.pdf.pdfbak"}));

    writeFile(dir.file("r.pdf"), original);
    fs::permissions(dir.file("r.pdf"), fs::perms::owner_read | fs::perms::group_read);
    RunResult locked = runWindows("-Mr.pdf -u -sTNew", dir.path());
    EXPECT_EQ(locked.out, "update of .\\r.pdf impossible <---------\r\n");
    EXPECT_EQ(readFile(dir.file("r.pdf")), original);
    // The refused update leaves no r.pdf.pdfbak behind.
    EXPECT_EQ(allNames(dir.path()), (std::set<std::string>{"a.pdf", "a.pdf.pdfbak", "r.pdf"}));

    RunResult none = runWindows("'-M*.xyz' -u", dir.path());
    EXPECT_EQ(none.out, "no matching file <--------------\r\n");
}

}  // namespace
}  // namespace colvane::test
