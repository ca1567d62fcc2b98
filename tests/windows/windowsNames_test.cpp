// File names outside the ANSI code page (Windows-1252 under wine's C locale) under
// wine64: found by masks, opened, listed and rewritten as they are, while the console
// shows every name in the code page as before, "?" for the characters it lacks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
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

// A search folder, an output and a script file named on the command line are taken
// whole, not as the code page gives them; a mask, like every text typed, stays in it.
TEST_F(WindowsNames, TypedNames) {
    const std::string folder = "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";  // Папка
    const std::string output = "\xE8\xBE\x93\xE5\x87\xBA.pdf";              // 输出.pdf
    const std::string script = "\xE8\x84\x9A\xE6\x9C\xAC.txt";              // 脚本.txt
    std::filesystem::create_directories(dir.file(folder));
    writeFile(dir.file(folder + "/a.pdf"), labelledDocument("A", 2));
    const RunResult r = runWindows(
        shellQuote("-b" + folder) + " '-M*.pdf' " + shellQuote("-d" + output), dir.path());
    EXPECT_EQ(r.out, versionLine() + "?????\\a.pdf inserted (2 page(s)).\r\n" + endLine(2));
    EXPECT_EQ(pageTexts(dir.file(output)), "A1 A2 ");

    writeFile(dir.file(script),
              latin.substr(0, 3) + "\xE9.pdf 1\r\n");  // café.pdf in the code page
    const RunResult scripted =
        runWindows(shellQuote("-s" + script) + " -dscripted.pdf", dir.path());
    EXPECT_EQ(scripted.out,
              versionLine() + "page 1 of file caf\xE9.pdf inserted...\r\n" + endLine(1));
    EXPECT_EQ(pageTexts(dir.file("scripted.pdf")), "C1 ");
    const RunResult missing = runWindows("-s" + shellQuote(script + "x") + " -dx.pdf", dir.path());
    EXPECT_EQ(missing.out,
              versionLine() + "can't open script file ??.txtx <--------------\r\n" + endLine(0));
}

}  // namespace
}  // namespace colvane::test
