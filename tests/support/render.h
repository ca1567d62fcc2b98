// What poppler shows of a document: the text of its pages and their renderings, to
// judge an output against its sources.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pdfFixture.h"
#include "support/run.h"

namespace colvane::test {

// The text of every page, blanks removed, e.g. {"A1", "A2"}.
inline std::vector<std::string> pageTexts(const std::string& pdf) {
    RunResult r = runShell("pdftotext -q " + shellQuote(pdf) + " -");
    std::vector<std::string> pages;
    std::string current;
    for (char c : r.out) {
        if (c == '\f') {
            pages.push_back(current);
            current.clear();
        } else if (c != ' ' && c != '\n' && c != '\r') {
            current += c;
        }
    }
    return pages;
}

enum class RenderColours { colour, gray };

// Every page rendered at 30 dpi, in page order (PPM or PGM bytes). The pictures are
// made in a folder below `scratch`, which is removed again.
inline std::vector<std::string> renderPages(const std::string& pdf, const std::string& scratch,
                                            const std::string& password = "",
                                            RenderColours colours = RenderColours::colour) {
    namespace fs = std::filesystem;
    static int counter = 0;
    std::string dir = scratch + "/render" + std::to_string(++counter);
    fs::create_directories(dir);
    runShell("pdftoppm -q -r 30 " + std::string(colours == RenderColours::gray ? "-gray " : "") +
             (password.empty() ? std::string() : "-upw " + shellQuote(password) + " ") +
             shellQuote(pdf) + " " + shellQuote(dir + "/p"));
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    std::vector<std::string> pages;
    for (const std::string& f : files) pages.push_back(readFile(f));
    fs::remove_all(dir);
    return pages;
}

}  // namespace colvane::test
