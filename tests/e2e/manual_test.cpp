// The manual page and the installation: the page renders without warnings, names every
// option the command line takes, and cmake --install puts it beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/settings.h"
#include "support/run.h"

namespace colvane::test {
namespace {

const std::string manualPage = std::string(COLVANE_SOURCE_DIR) + "/doc/colvane.1";

TEST(Manual, RendersWithoutWarnings) {
    if (runShell("command -v groff").exitCode != 0) GTEST_SKIP() << "no groff here";
    const RunResult r = runShell("groff -man -ww -z " + shellQuote(manualPage));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
}

// An option the parser takes and the page does not describe is one a user cannot learn.
TEST(Manual, DescribesEveryOptionLetter) {
    const std::string page = readFile(manualPage);
    ASSERT_FALSE(page.empty());
    for (char letter = '!'; letter <= '~'; ++letter) {
        // -l takes its letter after a second one; the others read alone.
        const std::string option = std::string("-") + letter + (letter == 'l' ? "P" : "");
        S_settings s;
        const char* argv[] = {"colvane", option.c_str()};
        parseCommandLine(2, argv, s);
        if (s.runMode == RunMode::usage && letter != 'h') continue;
        SCOPED_TRACE(option);
        // Each option heads its entry in bold: .B \-x or .BI \-x<value>.
        const std::string roff = std::string("\\-") + letter;
        EXPECT_TRUE(page.find(".B " + roff) != std::string::npos ||
                    page.find(".BI " + roff) != std::string::npos);
    }
}

TEST(Install, PutsTheProgramItsPageAndTheReadmeUnderThePrefix) {
    const std::string build = std::filesystem::path(COLVANE_BINARY).parent_path().string();
    TempDir prefix;
    const RunResult r =
        runShell("cmake --install " + shellQuote(build) + " --prefix " + shellQuote(prefix.path()));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(readFile(prefix.file("bin/colvane")), readFile(COLVANE_BINARY));
    EXPECT_EQ(readFile(prefix.file("share/man/man1/colvane.1")), readFile(manualPage));
    EXPECT_EQ(readFile(prefix.file("share/doc/colvane/README.md")),
              readFile(std::string(COLVANE_SOURCE_DIR) + "/README.md"));
    const RunResult version = runShell(shellQuote(prefix.file("bin/colvane")) + " -v");
    EXPECT_EQ(version.out, std::string(COLVANE_VERSION) + "\r\n");
}

}  // namespace
}  // namespace colvane::test
