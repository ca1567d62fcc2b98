// The exit status for scripts (-e) through the binary: each way a run can fail, in
// every mode, with its status, its line on standard error and the console as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/corpus.h"
#include "support/run.h"

namespace colvane::test {
namespace {

// The files every case finds in its folder; a case names those its mask takes.
void prepareFolder(const TempDir& dir) {
    ASSERT_TRUE(writeFile(dir.file("good.pdf"), buildSimpleDocument(2)));
    ASSERT_TRUE(writeFile(dir.file("empty.pdf"), ""));
    // Named so that no mask of *.pdf takes it: only the script lines do.
    copyInto(corpusDir() + "/rc4-40-user-password.pdf", dir.file("locked.bin"));
    ASSERT_TRUE(writeFile(dir.file("wrong.txt"), "locked.bin 1 -cUwrong\n"));
    ASSERT_TRUE(writeFile(dir.file("mixed.txt"), "good.pdf 1\nlocked.bin 1 -cUwrong\n"));
    ASSERT_TRUE(writeFile(dir.file("right.txt"), "good.pdf *\nlocked.bin 1 -cUview\n"));
    ASSERT_TRUE(writeFile(dir.file("orphan.txt"), "1 0 1 1 Top\n2 9 1 2 Lost\n"));
}

const char* const lockedLine =
    "impossible de d\xe9"
    "chiffrer le fichier locked.bin\r\n";

TEST(ScriptStatus, EachFailureGivesItsStatusAndItsLineOnStandardError) {
    struct S_case {
        const char* name;
        std::string arguments;  // -e is added in front
        int status;
        std::string errorLine;  // "" when standard error stays empty
        int pagesWritten;       // of out.pdf, -1 when it must not exist
    };
    const std::vector<S_case> cases = {
        {"complete merge", "-Mgood.pdf -dout.pdf", 0, "", 2},
        {"complete script", "-sright.txt -dout.pdf", 0, "", 3},
        {"no matching file", "'-Mnone*.pdf' -dout.pdf", 2, "no matching file <--------------\r\n",
         0},
        {"only an empty file", "-Mempty.pdf -dout.pdf", 2,
         "error with file ./empty.pdf <--------------\r\n", 0},
        {"an empty file among good ones", "'-M*.pdf' -dout.pdf -p1", 1,
         "error with file ./empty.pdf <--------------\r\n", 1},
        {"a wrong password alone", "-swrong.txt -dout.pdf", 2, lockedLine, 0},
        {"a wrong password and a good file", "-smixed.txt -dout.pdf", 1, lockedLine, 1},
        {"an unwritable output", "-Mgood.pdf -dnowhere/out.pdf", 2,
         "can't initialize <--------------nowhere/out.pdf\r\n", -1},
        {"a page out of range", "-Mgood.pdf -dout.pdf -p1,9", 1,
         "can't insert page 9 of file ./good.pdf <--------------\r\n", 1},
        {"only pages out of range", "-Mgood.pdf -dout.pdf -p9", 2,
         "can't insert page 9 of file ./good.pdf <--------------\r\n", 0},
        {"an unknown option", "-Mgood.pdf -dout.pdf -q", 2, "unknown option -q <--------------\r\n",
         -1},
        {"an argument that is no option", "-Mgood.pdf stray -dout.pdf", 2,
         "unknown option stray <--------------\r\n", -1},
        {"no output name", "-Mgood.pdf", 2, "no output given (-d) <--------------\r\n", -1},
        {"no input", "-dout.pdf", 2, "no input given (-M, -m or -s) <--------------\r\n", -1},
        {"a bookmark without parent", "-Mgood.pdf -dout.pdf -oorphan.txt", 1,
         "bookmark 2 without parent 9 <--------------\r\n", 2},
        {"a complete split", "-Mgood.pdf -dout.pdf -lP1", 0, "", -1},
        {"the banner asked for", "-h", 0, "", -1},
        {"the version", "-v", 0, "", -1},
        {"a listing", "-gNF -Mgood.pdf", 0, "", -1},
        {"a listing with an unreadable file", "-gNF '-M*.pdf'", 1,
         "error with file ./empty.pdf <--------------\r\n", -1},
        {"a listing that matches nothing", "-gN '-Mnone*.pdf'", 2,
         "no matching file <--------------\r\n", -1},
        {"a listing without mask", "-gN", 2, "no input given (-M or -m) <--------------\r\n", -1},
        {"an update", "-u -Mgood.pdf", 0, "", -1},
        {"an update of a file that is no PDF", "-u '-M*.pdf'", 1,
         "update of ./empty.pdf impossible <---------\r\n", -1},
        {"an update of nothing but such a file", "-u -Mempty.pdf", 2,
         "update of ./empty.pdf impossible <---------\r\n", -1},
        {"an update that matches nothing", "-u '-Mnone*.pdf'", 2,
         "no matching file <--------------\r\n", -1},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir plain;
        TempDir withStatus;
        prepareFolder(plain);
        prepareFolder(withStatus);
        const RunResult before = runColvane(c.arguments, plain.path());
        const RunResult r = runColvane("-e " + c.arguments, withStatus.path());
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_EQ(r.err, c.errorLine);
        // The console and the files are those of the run without -e, and so is the
        // standard error a run without -e leaves empty.
        EXPECT_EQ(r.out, before.out);
        EXPECT_EQ(before.err, "");
        if (c.errorLine.empty()) continue;
        // The listing keeps its lines for the facts, and a wrong command line shows the
        // banner: there the line goes to standard error alone.
        const bool errorOnly = c.arguments.find("-g") != std::string::npos ||
                               c.errorLine.compare(0, 8, "unknown ") == 0 ||
                               c.errorLine.compare(0, 9, "no output") == 0 ||
                               c.errorLine.compare(0, 8, "no input") == 0;
        if (!errorOnly) {
            EXPECT_NE(r.out.find(c.errorLine), std::string::npos) << "not on the console";
        }
        if (c.pagesWritten < 0) {
            EXPECT_FALSE(exists(withStatus.file("out.pdf")));
        } else {
            // What a failed input leaves out must not damage what was written.
            EXPECT_EQ(qpdfPageCount(withStatus.file("out.pdf")), c.pagesWritten);
            if (c.pagesWritten > 0) {
                std::string report;
                EXPECT_TRUE(qpdfCheckClean(withStatus.file("out.pdf"), &report)) << report;
            }
        }
    }
}

// A status of its own, not the page count: 256 pages give 0 with the option, and only
// the page count's low byte without it, as before.
TEST(ScriptStatus, ManyPagesAreNoFailure) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("big.pdf"), buildSimpleDocument(256)));
    RunResult r = runColvane("-e -Mbig.pdf -dout.pdf", dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(qpdfPageCount(dir.file("out.pdf")), 256);
    EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf")));
    r = runColvane("-Mbig.pdf -dout.pdf -p1-3", dir.path());
    EXPECT_EQ(r.exitCode, 3);
}

// The option counts wherever it stands, after an argument that stops the reading too,
// and silencing the console leaves the failure lines on standard error alone.
TEST(ScriptStatus, TheOptionAnywhereAndWithASilencedConsole) {
    TempDir dir;
    prepareFolder(dir);
    RunResult r = runColvane("-Mgood.pdf -dout.pdf -q -e", dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "unknown option -q <--------------\r\n");
    EXPECT_EQ(r.out, bannerText());
    r = runColvane("/e -S '-M*.pdf' -dout.pdf -p2", dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error with file ./empty.pdf <--------------\r\n");
    EXPECT_EQ(qpdfPageCount(dir.file("out.pdf")), 1);
}

}  // namespace
}  // namespace colvane::test
