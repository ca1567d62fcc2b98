// The project's copy of the test corpus and the facts its manifest gives.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace colvane::test {

struct CorpusFile {
    std::string name;
    std::string path;
    int pages = -1;  // -1 for files the manifest calls damaged
    std::string features;
    std::string password;
    std::string check;  // qpdf --check: clean, warnings or errors
    std::string encryption;
    bool has(const std::string& feature) const {
        std::string f = "," + features + ",";
        return f.find("," + feature + ",") != std::string::npos;
    }
    bool encrypted() const { return encryption != "none"; }
};

inline std::string corpusDir() { return std::string(COLVANE_SOURCE_DIR) + "/tests/corpus"; }

inline std::vector<CorpusFile> corpusFiles() {
    std::vector<CorpusFile> files;
    std::ifstream in(corpusDir() + "/MANIFEST.tsv");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> col;
        std::stringstream ss(line);
        std::string c;
        while (std::getline(ss, c, '\t')) col.push_back(c);
        if (col.size() < 9) continue;
        CorpusFile f;
        f.name = col[0];
        f.path = corpusDir() + "/" + col[0];
        f.pages = col[1] == "damaged" ? -1 : std::stoi(col[1]);
        f.features = col[4];
        f.password = col[5];
        f.check = col[6];
        f.encryption = col[8];
        files.push_back(f);
    }
    return files;
}

}  // namespace colvane::test
