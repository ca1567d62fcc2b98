// Running the program and the independent PDF tools from tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/pdfFixture.h"

namespace colvane::test {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a shell command in `directory`, capturing both streams.
inline RunResult runShell(const std::string& command, const std::string& directory = ".") {
    static int counter = 0;
    std::string base = std::filesystem::temp_directory_path().string() + "/colvane-run-" +
                       std::to_string(getpid()) + "-" + std::to_string(++counter);
    std::string full =
        "cd '" + directory + "' && " + command + " >'" + base + ".out' 2>'" + base + ".err'";
    int status = std::system(full.c_str());
    RunResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(base + ".out");
    r.err = readFile(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

// Quotes one argument for the shell.
inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Runs the program under test with the given (already quoted) arguments.
inline RunResult runColvane(const std::string& arguments, const std::string& directory = ".") {
    return runShell(shellQuote(COLVANE_BINARY) + " " + arguments, directory);
}

// A fresh empty directory for one test, removed by its destructor.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/colvane-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Page count as qpdf sees it, or -1.
inline int qpdfPageCount(const std::string& pdf, const std::string& password = "") {
    RunResult r =
        runShell("qpdf --show-npages " +
                 (password.empty() ? std::string() : "--password=" + shellQuote(password) + " ") +
                 shellQuote(pdf));
    if (r.out.empty()) return -1;
    return std::atoi(r.out.c_str());
}

// The pages qpdf's walk of the page tree lists, whatever the root's /Count says (which
// is all that --show-npages reads); -1 when qpdf cannot walk it.
inline int qpdfListedPageCount(const std::string& pdf) {
    RunResult r = runShell("qpdf --json --json-key=pages " + shellQuote(pdf) + " 2>/dev/null");
    if (r.out.find("\"pages\"") == std::string::npos) return -1;
    int pages = 0;
    for (size_t at = r.out.find("\"pageposfrom1\""); at != std::string::npos;
         at = r.out.find("\"pageposfrom1\"", at + 1))
        ++pages;
    return pages;
}

// qpdf --check exits 0 when clean, 3 with warnings only, 2 with errors.
inline RunResult qpdfCheck(const std::string& pdf, std::string* report) {
    RunResult r = runShell("qpdf --check " + shellQuote(pdf));
    if (report) *report = r.out + r.err;
    return r;
}

// For outputs of sound inputs: qpdf reports neither errors nor warnings (a warning such
// as "attempting to recover stream length" is a fault of the output).
inline bool qpdfCheckClean(const std::string& pdf, std::string* report = nullptr) {
    RunResult r = qpdfCheck(pdf, report);
    return r.exitCode == 0 && (r.out + r.err).find("WARNING") == std::string::npos;
}

// For outputs of damaged inputs, whose damage may show through: no errors, warnings allowed.
inline bool qpdfCheckReadable(const std::string& pdf, std::string* report = nullptr) {
    RunResult r = qpdfCheck(pdf, report);
    return r.exitCode == 0 || r.exitCode == 3;
}

}  // namespace colvane::test
