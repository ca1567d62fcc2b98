// File names outside the ANSI code page (Windows-1252 under wine's C locale) under
// wine64: found by masks, opened, listed and rewritten as they are, while the console
// shows every name in the code page as before, "?" for the characters it lacks.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "e2e/assemblyHelpers.h"
#include "support/console.h"
#include "support/run.h"
#include "windows/windowsRun.h"

namespace colvane::test {
namespace {

const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87.pdf";  // 中文.pdf
const std::string cyrillic =
    "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86"
    "\xD0\xB0.pdf";                           // Кириллица.pdf
const std::string latin = "caf\xC3\xA9.pdf";  // café.pdf, within the code page

std::string titleOf(const std::string& pdf) {
    RunResult r = runShell("pdfinfo " + shellQuote(pdf));
    const std::string key = "Title:";
    const size_t at = r.out.find(key);
    if (at == std::string::npos) return "";
    const size_t start = r.out.find_first_not_of(' ', at + key.size());
    return r.out.substr(start, r.out.find('\n', start) - start);
}

// The texts of the pages, as poppler reads them, one per page.
std::string pageTexts(const std::string& pdf) {
    return runShell("pdftotext -layout " + shellQuote(pdf) + " - | tr -s ' \\n\\f' ' '").out;
}

class WindowsNames : public ::testing::Test {
  protected:
    void SetUp() override {
        if (windowsExe().empty()) GTEST_SKIP() << "no COLVANE_WINDOWS_EXE";
        writeFile(dir.file(chinese), labelledDocument("Z", 2));
        writeFile(dir.file(cyrillic), labelledDocument("K", 3));
        writeFile(dir.file(latin), labelledDocument("C", 1));
    }
    TempDir dir;
};

// Sorted as the console shows them: "??" before "?????????" before "café".
TEST_F(WindowsNames, Listing) {
    const RunResult columns = runWindows("'-M*.pdf' -gFN", dir.path());
    EXPECT_EQ(columns.out, ".\\??.pdf;2;\r\n.\\?????????.pdf;3;\r\n.\\caf\xE9.pdf;1;\r\n");
    EXPECT_EQ(columns.exitCode, 0);
    // The JSON listing names each file whole, in UTF-8.
    const RunResult json = runWindows("'-M*.pdf' -gJF", dir.path());
    EXPECT_EQ(json.out, "{\"file\":\".\\\\" + chinese + "\"}\n{\"file\":\".\\\\" + cyrillic +
                            "\"}\n{\"file\":\".\\\\" + latin + "\"}\n");
    // A mask meets the names as the console shows them.
    EXPECT_EQ(runWindows("'-M??.pdf' -gF", dir.path()).out, ".\\??.pdf;\r\n");
    EXPECT_EQ(runWindows("'-M*a.pdf' -gF", dir.path()).out, "0");
}

TEST_F(WindowsNames, Merge) {
    const RunResult r = runWindows("'-M*.pdf' -dout.pdf", dir.path());
    EXPECT_EQ(r.out, versionLine() + ".\\??.pdf inserted (2 page(s)).\r\n" +
                         ".\\?????????.pdf inserted (3 page(s)).\r\n" +
                         ".\\caf\xE9.pdf inserted (1 page(s)).\r\n" + endLine(6));
    EXPECT_EQ(exitByte(r.exitCode), 6);
    EXPECT_EQ(pageTexts(dir.file("out.pdf")), "Z1 Z2 K1 K2 K3 C1 ");
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;

    ASSERT_EQ(std::remove(dir.file("out.pdf").c_str()), 0);
    const RunResult pages = runWindows("'-M*.pdf' -dsel.pdf -pL", dir.path());
    EXPECT_NE(pages.out.find("begining of insertion of .\\?????????.pdf...\r\n"
                             "page 3 of file .\\?????????.pdf inserted...\r\n"),
              std::string::npos)
        << pages.out;
    EXPECT_EQ(pageTexts(dir.file("sel.pdf")), "Z2 K3 C1 ");
}

// Each file is rewritten under its own name, its old version kept beside it.
TEST_F(WindowsNames, Update) {
    const std::string chineseBefore = readFile(dir.file(chinese));
    const RunResult r = runWindows("'-M*.pdf' -u -sTNew_title", dir.path());
    EXPECT_EQ(r.out,
              "file .\\??.pdf updated\r\nfile .\\?????????.pdf updated\r\n"
              "file .\\caf\xE9.pdf updated\r\n");
    EXPECT_EQ(r.exitCode, 0);
    for (const std::string& name : {chinese, cyrillic, latin}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(titleOf(dir.file(name)), "New title");
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(dir.file(name), &report)) << report;
    }
    EXPECT_EQ(readFile(dir.file(chinese + ".pdfbak")), chineseBefore);
    EXPECT_EQ(pageTexts(dir.file(cyrillic)), "K1 K2 K3 ");
    EXPECT_EQ(allNames(dir.path()),
              (std::set<std::string>{chinese, cyrillic, latin, chinese + ".pdfbak",
                                     cyrillic + ".pdfbak", latin + ".pdfbak"}));
}

}  // namespace
}  // namespace colvane::test
