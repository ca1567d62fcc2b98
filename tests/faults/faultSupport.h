// Running the program on hostile input and judging what it left behind: no crash, no
// hang, no sanitizer report, a console line for every input, untouched inputs and a
// sound output.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/console.h"
#include "support/pdfFixture.h"
#include "support/run.h"

namespace colvane::test {

struct GuardedRun {
    RunResult result;  // exitCode is -1 when the program did not exit by itself
    int signal = 0;    // the signal that ended the program, 0 when it exited
    bool timedOut = false;
};

// Runs the program in `directory` with a time limit, its streams read through pipes
// (so that a file-size limit given to the program does not cut them, and a run that
// prints without end fills no disk: each stream keeps its first 16 MiB). `prefix` is
// shell text run before the program replaces the shell (for instance "ulimit -f 20;"),
// so that the status waited for is the program's own and a crash is told from an exit.
inline GuardedRun runGuarded(const std::string& arguments, const std::string& directory,
                             int seconds = 120, const std::string& prefix = "") {
    const std::string command = prefix + " exec " + shellQuote(COLVANE_BINARY) + " " + arguments;
    GuardedRun run;
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0) return run;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        if (chdir(directory.c_str()) != 0) _exit(126);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (child < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }
    constexpr size_t kept = 16u << 20;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.result.out, &run.result.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000))) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else if (sinks[i]->size() < kept) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || done < 0) break;
        if (run.timedOut || std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (run.timedOut) kill(-child, SIGKILL);
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    if (WIFEXITED(status) && !run.timedOut) run.result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status) && !run.timedOut) run.signal = WTERMSIG(status);
    return run;
}

// A crash, a hang or a sanitizer finding.
inline void expectCalmEnd(const GuardedRun& run, const std::string& what) {
    EXPECT_FALSE(run.timedOut) << what << ": the run did not end\n"
                               << run.result.out.substr(0, 2000);
    EXPECT_EQ(run.signal, 0) << what << ": killed by signal " << run.signal << "\n"
                             << run.result.err.substr(0, 4000);
    for (const char* report : {"AddressSanitizer", "LeakSanitizer",
                               "runtime error:", "UndefinedBehaviorSanitizer", "terminate called"})
        EXPECT_EQ(run.result.err.find(report), std::string::npos) << what << ": " << report << "\n"
                                                                  << run.result.err.substr(0, 4000);
}

// The page count of the end line "\nend of process, %u page(s) assembled\n", or -1.
inline int assembledPages(const std::string& out) {
    const std::string key = "\nend of process, ";
    size_t at = out.rfind(key);
    if (at == std::string::npos) return -1;
    return std::atoi(out.c_str() + at + key.size());
}

// Every file of a directory with its bytes, to prove afterwards that none changed.
inline std::map<std::string, std::string> snapshot(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(directory)) {
        if (e.is_regular_file() && !e.is_symlink())
            files[e.path().string()] = readFile(e.path().string());
    }
    return files;
}

inline void expectUnchanged(const std::map<std::string, std::string>& before,
                            const std::string& what) {
    for (const auto& [path, bytes] : before) {
        EXPECT_TRUE(std::filesystem::exists(path)) << what << ": " << path << " is gone";
        EXPECT_TRUE(readFile(path) == bytes) << what << ": " << path << " was modified";
    }
}

// How the run reported one input: 'i' inserted (whole or at least one page), 'e' an
// error line naming it, '?' no line at all.
inline char inputVerdict(const std::string& out, const std::string& name) {
    bool inserted = false;
    bool error = false;
    for (const std::string& line : consoleLines(out)) {
        if (line.find(name) == std::string::npos) continue;
        if (line.find(" inserted") != std::string::npos) inserted = true;
        if (line.find("<--") != std::string::npos || line.find("impossible") == 0) error = true;
    }
    return inserted ? 'i' : error ? 'e' : '?';
}

// Lines of a whole-document merge that report a failure without naming the input.
inline int unnamedFailures(const std::string& out) {
    int n = 0;
    for (const std::string& line : consoleLines(out))
        if (line == "can't handle encryption specifications <-----" ||
            line == "impossible de merger un fichier non vide")
            ++n;
    return n;
}

// Every input got a line: one that names it, or one of the failure lines that name no
// input, as many of those as inputs without a line of their own.
inline void expectEveryInputReported(const std::string& out, const std::vector<std::string>& names,
                                     const std::string& what) {
    int silent = 0;
    for (const std::string& n : names)
        if (inputVerdict(out, n) == '?') ++silent;
    EXPECT_EQ(silent, unnamedFailures(out)) << what << "\n" << out;
}

// The output is a document that qpdf reads without errors and that holds `pages` pages
// (any count when `pages` is negative). The input's damage may show through as warnings.
inline void expectSoundOutput(const std::string& pdf, int pages, const std::string& what) {
    ASSERT_TRUE(std::filesystem::exists(pdf)) << what << ": no output";
    std::string report;
    EXPECT_TRUE(qpdfCheckReadable(pdf, &report)) << what << "\n" << report.substr(0, 3000);
    if (pages >= 0) {
        EXPECT_EQ(qpdfPageCount(pdf), pages) << what;
    }
}

// The texts of the last pages of the output, in order. The pages are first copied out
// by qpdf: poppler gives up on every page of a document in which one page refers to
// object 0, which a damaged input may leave behind.
inline void expectEndsWithPages(const std::string& pdf, const std::vector<std::string>& last,
                                const std::string& what) {
    const int pages = qpdfPageCount(pdf);
    ASSERT_GE(pages, static_cast<int>(last.size())) << what;
    const std::string tail = pdf + ".tail.pdf";
    runShell("qpdf --empty --pages " + shellQuote(pdf) + " " +
             std::to_string(pages - static_cast<int>(last.size()) + 1) + "-" +
             std::to_string(pages) + " -- " + shellQuote(tail));
    std::vector<std::string> texts = pageTexts(tail);
    std::remove(tail.c_str());
    if (texts.size() != last.size()) {
        // qpdf refuses objects nested deeper than it allows: read the whole output.
        texts = pageTexts(pdf);
        ASSERT_GE(texts.size(), last.size()) << what;
        texts.erase(texts.begin(), texts.end() - static_cast<std::ptrdiff_t>(last.size()));
    }
    for (size_t i = 0; i < last.size(); ++i) EXPECT_EQ(texts[i], last[i]) << what;
}

}  // namespace colvane::test
