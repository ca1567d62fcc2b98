// Running colvane.exe, the Windows build, under wine64 from the host's tests. The
// program is named by COLVANE_WINDOWS_EXE, which ./run-tests --windows sets; without it
// every test of this folder is skipped, so that the POSIX suite stays as it is.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "support/run.h"

namespace colvane::test {

inline std::string windowsExe() {
    const char* exe = std::getenv("COLVANE_WINDOWS_EXE");
    return exe != nullptr ? exe : "";
}

inline std::string wineBinary() {
    const char* wine = std::getenv("COLVANE_WINE");
    return wine != nullptr && *wine != '\0' ? wine : "wine64";
}

#define SKIP_WITHOUT_WINDOWS_EXE()                                                   \
    do {                                                                             \
        if (windowsExe().empty())                                                    \
            GTEST_SKIP() << "no COLVANE_WINDOWS_EXE (set by ./run-tests --windows)"; \
    } while (0)

// The command that starts the program, in the wine prefix of the environment unless
// another is named. Wine turns the UTF-8 arguments into the ANSI code page of its locale,
// Windows-1252 under C.UTF-8, whatever locale the tests run in.
inline std::string windowsCommand(const std::string& prefix = "") {
    return "env LC_ALL=C.UTF-8 " +
           (prefix.empty() ? "" : "WINEPREFIX=" + shellQuote(prefix) + " ") +
           shellQuote(wineBinary()) + " " + shellQuote(windowsExe());
}

// Runs colvane.exe in `directory` with the given (already quoted) arguments.
inline RunResult runWindows(const std::string& arguments, const std::string& directory) {
    return runShell(windowsCommand() + " " + arguments, directory);
}

// What Linux reports of a Windows exit value: its low byte.
inline int exitByte(int value) { return value & 0xFF; }

// The names in a folder, to show that no list or scratch file stayed behind.
inline std::set<std::string> allNames(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory))
        names.insert(e.path().filename().string());
    return names;
}

}  // namespace colvane::test
