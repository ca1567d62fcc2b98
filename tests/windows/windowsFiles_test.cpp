// What colvane.exe does to the files around it under wine64: an existing output is
// replaced only by a complete one, a file that may not be written is refused, and an
// interrupted run removes its scratch and list files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "e2e/assemblyHelpers.h"
#include "support/corpus.h"
#include "support/run.h"
#include "windows/windowsRun.h"

namespace colvane::test {
namespace {

namespace fs = std::filesystem;

// The scratch file takes the place of the old output by a move that replaces it; an
// output with a second link has its contents replaced in place, so both names see them.
// (Links are the host's, which wine shows the program as Windows links.)
TEST(WindowsFiles, AnExistingOutputIsReplaced) {
    SKIP_WITHOUT_WINDOWS_EXE();
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
    writeFile(dir.file("out.pdf"), "previous");
    RunResult r = runWindows("-Ma.pdf -dout.pdf", dir.path());
    EXPECT_EQ(r.out, versionLine() + ".\\a.pdf inserted (2 page(s)).\r\n" + endLine(2));
    EXPECT_EQ(qpdfPageCount(dir.file("out.pdf")), 2);
    EXPECT_EQ(allNames(dir.path()), (std::set<std::string>{"a.pdf", "out.pdf"}));

    fs::create_hard_link(dir.file("out.pdf"), dir.file("link.pdf"));
    writeFile(dir.file("b.pdf"), labelledDocument("B", 3));
    r = runWindows("-Mb.pdf -dout.pdf", dir.path());
    EXPECT_EQ(r.out, versionLine() + ".\\b.pdf inserted (3 page(s)).\r\n" + endLine(3));
    EXPECT_EQ(fs::hard_link_count(dir.file("out.pdf")), 2u);
    EXPECT_EQ(qpdfPageCount(dir.file("link.pdf")), 3);
    EXPECT_EQ(pageTexts(dir.file("link.pdf")), (std::vector<std::string>{"B1", "B2", "B3"}));
    EXPECT_EQ(allNames(dir.path()),
              (std::set<std::string>{"a.pdf", "b.pdf", "link.pdf", "out.pdf"}));

    // A symbolic link is written through, and stays; one that points nowhere is replaced.
    fs::create_symlink("b.pdf", dir.file("through.pdf"));
    fs::create_symlink("nowhere.pdf", dir.file("dangling.pdf"));
    r = runWindows("-Ma.pdf -dthrough.pdf", dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(fs::is_symlink(dir.file("through.pdf")));
    EXPECT_EQ(pageTexts(dir.file("b.pdf")), (std::vector<std::string>{"A1", "A2"}));
    r = runWindows("-Ma.pdf -ddangling.pdf", dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(fs::is_symlink(dir.file("dangling.pdf")));
    EXPECT_EQ(qpdfPageCount(dir.file("dangling.pdf")), 2);
}

// Refused before any input is read: a read-only output, a folder that does not exist,
// an empty name. A run that inserts nothing leaves an existing output as it was.
TEST(WindowsFiles, OutputsThatAreNotWritten) {
    SKIP_WITHOUT_WINDOWS_EXE();
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
    writeFile(dir.file("locked.pdf"), "locked");
    fs::permissions(dir.file("locked.pdf"), fs::perms::owner_read | fs::perms::group_read);
    struct {
        const char* output;
        const char* shown;
    } cases[] = {
        {"-dlocked.pdf", "locked.pdf"},
        {"'-dmissing\\out.pdf'", "missing\\out.pdf"},
        {"-d", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        RunResult r = runWindows(std::string("-Ma.pdf ") + c.output, dir.path());
        EXPECT_EQ(r.out, versionLine() + "can't initialize <--------------" + c.shown + "\r\n" +
                             endLine(0));
        EXPECT_EQ(r.exitCode, 0);
    }
    EXPECT_EQ(readFile(dir.file("locked.pdf")), "locked");
    writeFile(dir.file("out.pdf"), "previous");
    RunResult r = runWindows("'-M*.xyz' -dout.pdf", dir.path());
    EXPECT_EQ(r.out, versionLine() + "no matching file <--------------\r\n" + endLine(0));
    EXPECT_EQ(readFile(dir.file("out.pdf")), "previous");
    EXPECT_EQ(allNames(dir.path()), (std::set<std::string>{"a.pdf", "locked.pdf", "out.pdf"}));
}

// A device is written in place, as /dev/null is on POSIX: no scratch file next to it.
TEST(WindowsFiles, ADeviceIsWrittenInPlace) {
    SKIP_WITHOUT_WINDOWS_EXE();
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
    for (const char* device : {"NUL", "nul"}) {
        SCOPED_TRACE(device);
        RunResult r = runWindows(std::string("-Ma.pdf -d") + device, dir.path());
        EXPECT_EQ(r.out, versionLine() + ".\\a.pdf inserted (2 page(s)).\r\n" + endLine(2));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(allNames(dir.path()), (std::set<std::string>{"a.pdf"}));
    }
}

// A wine prefix of its own for the interrupted run: wine 8's server may crash some time
// after a process of its own got SIGINT, taking the runs of other tests with it. Its
// server is ended with the test.
std::string interruptPrefix() {
    if (const char* named = std::getenv("COLVANE_INTERRUPT_WINEPREFIX")) return named;
    const char* prefix = std::getenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    return (prefix != nullptr ? std::string(prefix)
                              : std::string(home != nullptr ? home : "/tmp") + "/.wine") +
           "-interrupt";
}

class S_prefixServer {
  public:
    explicit S_prefixServer(std::string prefix) : prefix_(std::move(prefix)) {}
    ~S_prefixServer() {
        const std::string wine = wineBinary();
        const size_t slash = wine.find_last_of('/');
        const std::string server =
            slash == std::string::npos ? "wineserver" : wine.substr(0, slash + 1) + "wineserver";
        const std::string env = "WINEPREFIX=" + shellQuote(prefix_) + " ";
        runShell(env + shellQuote(server) + " -k; " + env + shellQuote(server) + " -w");
    }
    S_prefixServer(const S_prefixServer&) = delete;
    S_prefixServer& operator=(const S_prefixServer&) = delete;

  private:
    std::string prefix_;
};

// Ctrl-C (wine turns SIGINT into it) removes the scratch file and the list file while
// they are open, and ends the run with the exit value of an interrupted console program.
TEST(WindowsFiles, AnInterruptedRunLeavesNoScratchFiles) {
    SKIP_WITHOUT_WINDOWS_EXE();
    const std::string prefix = interruptPrefix();
    const S_prefixServer server(prefix);
    TempDir dir;
    // A slow job: many links to one long corpus document.
    const std::string source = corpusDir() + "/optimized-linearized-117-pages.pdf";
    ASSERT_TRUE(writeFile(dir.file("in000.pdf"), readFile(source)));
    for (int i = 1; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "in%03d.pdf", i);
        fs::create_hard_link(dir.file("in000.pdf"), dir.file(name));
    }
    ASSERT_TRUE(writeFile(dir.file("out.pdf"), "previous"));
    const std::set<std::string> names = allNames(dir.path());

    // The scratch file has received an input and the list file exists.
    auto started = [&dir] {
        bool scratch = false;
        bool list = false;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string n = e.path().filename().string();
            std::error_code ec;
            if (n.rfind("out.pdf.", 0) == 0 && fs::file_size(e.path(), ec) > 100000) scratch = true;
            if (n.rfind("listeFichier_", 0) == 0) list = true;
        }
        return scratch && list;
    };
    const std::string command =
        "exec " + windowsCommand(prefix) + " '-M*.pdf' -dout.pdf '-p*' >/dev/null 2>&1";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        signal(SIGINT, SIG_DFL);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    bool ended = false;
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
        if (started()) {
            seen = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!ended) {
        kill(child, seen ? SIGINT : SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(seen) << "the run ended before the interruption";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // STATUS_CONTROL_C_EXIT, 0xC000013A, of which Linux sees the low byte.
    EXPECT_EQ(WEXITSTATUS(status), 0x3A);
    std::string left;
    for (const std::string& n : allNames(dir.path()))
        if (names.count(n) == 0) left += " " + n;
    EXPECT_EQ(left, "") << "a scratch or list file was left";
    EXPECT_EQ(readFile(dir.file("out.pdf")), "previous");
}

}  // namespace
}  // namespace colvane::test
