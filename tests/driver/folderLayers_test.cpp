// The folders of src/ are layers: each includes only itself and the folders below it,
// so that no two of them depend on each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace colvane {
namespace {

// Each folder and the folders it may include, besides itself.
const std::map<std::string, std::set<std::string>> layers = {
    {"platform", {}},
    {"syntax", {"platform"}},
    {"security", {"platform", "syntax"}},
    {"document", {"platform", "syntax", "security"}},
    {"outlines", {"platform", "syntax", "security", "document"}},
    {"stamps", {"platform", "syntax", "security", "document"}},
    {"filelist", {"platform", "syntax"}},
    {"driver", {"platform", "syntax", "security", "document", "outlines", "stamps", "filelist"}},
};

// Compares the folder named in each quoted include with the set allowed for the folder the file is
// in. Only files directly inside a folder are read, as the iterator does not descend.
TEST(FolderLayers, EachFolderIncludesOnlyTheFoldersBelowIt) {
    namespace fs = std::filesystem;
    const fs::path src = fs::path(COLVANE_SOURCE_DIR) / "src";
    size_t files = 0;
    for (const fs::directory_entry& folder : fs::directory_iterator(src)) {
        if (!folder.is_directory()) continue;
        const std::string name = folder.path().filename().string();
        const auto layer = layers.find(name);
        // A new folder under src fails here until it is given a place in the table.
        ASSERT_NE(layer, layers.end()) << "a folder without a place among the layers: " << name;
        for (const fs::directory_entry& file : fs::directory_iterator(folder.path())) {
            ++files;
            std::ifstream in(file.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const std::string directive = "#include \"";
                // Only includes that start the line and use quotes count; system headers in angle
                // brackets are skipped.
                if (line.compare(0, directive.size(), directive) != 0) continue;
                const size_t slash = line.find('/', directive.size());
                // A name without a slash gives no folder to check.
                if (slash == std::string::npos) continue;
                // For #include "syntax/pdfObject.h" the directive is 10 characters long and the
                // slash is at 16, so the 6 characters between give syntax.
                const std::string included =
                    line.substr(directive.size(), slash - directive.size());
                EXPECT_TRUE(included == name || layer->second.count(included) != 0)
                    << file.path().string() << ":" << number << " includes " << included;
            }
        }
    }
    // Keeps the test from passing because it found next to nothing to read.
    EXPECT_GT(files, 50u);
}

}  // namespace
}  // namespace colvane
