// The console lines that many tests expect, built from the program's own version and
// the linked PCRE2 library's, so that no test repeats a version number.
#pragma once

#include <pcre2.h>

#include <cstring>
#include <string>
#include <vector>

namespace colvane::test {

// The first line of every assembly.
inline std::string versionLine() {
    return std::string("Colvane version ") + COLVANE_VERSION + "\r\n";
}

// The last line of every assembly.
inline std::string endLine(int pages) {
    return "\nend of process, " + std::to_string(pages) + " page(s) assembled\n";
}

// The version of the PCRE2 library linked in, without its date ("10.42").
inline std::string pcre2Version() {
    char version[64] = {};
    if (pcre2_config(PCRE2_CONFIG_VERSION, version) < 0) return std::string();
    version[sizeof version - 1] = '\0';
    if (char* blank = std::strchr(version, ' ')) *blank = '\0';
    return version;
}

// The banner of -h, of an empty command line and of an unknown option.
inline std::string bannerText() {
    return std::string("Colvane ") + COLVANE_VERSION + "\r\nusing PCRE2 " + pcre2Version() +
           " (https://www.pcre.org/)\r\nsee at " + COLVANE_HOME_PAGE;
}

// The console split into lines; "\r\n" and "\n" both end a line.
inline std::vector<std::string> consoleLines(const std::string& out) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : out) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace colvane::test
