// The names of the files that an expression selects in a directory (and, on request,
// its subdirectories), sorted, kept in a temporary list file and read back one by one.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "filelist/strMatcher.h"

namespace colvane {

// The directory in which a list file is created: a setting of the run, handed to each
// list it makes. Empty: the current directory.
class C_listDirectory {
  public:
    // Drops one trailing separator and returns the stored length; -1 (nothing stored)
    // for a path of 5000 characters or more.
    [[nodiscard]] int set(const char* path);
    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    std::string path_;
};

class C_listeFichiers {
  public:
    // Bits of `listFlags` (the same values as the command line's).
    static constexpr int recurseFlag = 0x01;
    static constexpr int sortAscendingFlag = 0x02;
    static constexpr int sortDescendingFlag = 0x04;
    static constexpr int splitAlternativesFlag = 0x08;
    static constexpr int ignoreCaseFlag = 0x10;
    static constexpr int listPerAlternativeFlag = 0x20;

    // Tells, for a name that matched (directory and name as listed), whether it is a file
    // to leave out whatever its name says.
    using leaveOutTest = std::function<bool(const std::string& path)>;

    // Builds the whole list in a file of `listDirectory`. `directory` null or empty: the
    // current directory. A null or empty `expression` selects every name; names matching
    // `exclusion`, and files for which `leaveOut` is true, are left out.
    C_listeFichiers(const char* directory, const char* expression, const char* exclusion,
                    int listFlags, const C_listDirectory& listDirectory,
                    leaveOutTest leaveOut = leaveOutTest());
    ~C_listeFichiers();
    C_listeFichiers(const C_listeFichiers&) = delete;
    C_listeFichiers& operator=(const C_listeFichiers&) = delete;

    // Number of names in the list; 0 when nothing matched or the list file failed.
    [[nodiscard]] int nameCount() const { return count; }

    // Reads the first (next) name, whole, into `name`; false when there is none.
    [[nodiscard]] bool firstName(std::string& name);
    [[nodiscard]] bool nextName(std::string& name);
    // Closes the list file; firstName opens it again.
    void closeList();

    [[nodiscard]] const std::string& getTempFileName() const { return tempFileName; }

  private:
    // Creates the list file in `base` under the first free name of the series.
    [[nodiscard]] bool createListFile(const std::string& base);
    int walk(const std::string& dir);
    [[nodiscard]] bool sortList();
    bool readLine(std::string& name);

    int count = 0;
    int listFlags = 0;
    int matchFlags = 0;
    std::string directory;
    std::unique_ptr<strMatcher> exclusion;
    std::string tempFileName;
    FILE* listFile = nullptr;
    bool ownsTempFile = false;
    int tempFileSlot = -1;  // its registration for removal on a signal
    leaveOutTest leaveOut;
    std::vector<std::unique_ptr<strMatcher>> matchers;
    std::vector<std::string> pendingLists;            // lines of the alternatives after the first
    std::set<std::pair<uint64_t, uint64_t>> visited;  // directories already walked
    // Where the list file lives, so that a walk through that directory leaves it out.
    std::pair<uint64_t, uint64_t> tempDirectoryIdentity{0, 0};
    bool tempDirectoryKnown = false;
    std::string tempBareName;
};

}  // namespace colvane
