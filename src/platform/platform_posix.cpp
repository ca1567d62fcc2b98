#include "platform/platform.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

namespace colvane::platform {

namespace {
int64_t fixedTime = -1;
int64_t fixedRandom = -1;
}  // namespace

bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return false;
    while (dirent* e = readdir(dir)) {
        DirectoryEntry entry;
        entry.name = e->d_name;
        bool known = false;
#ifdef DT_DIR
        if (e->d_type == DT_DIR) {
            entry.isDirectory = true;
            known = true;
        } else if (e->d_type == DT_REG) {
            known = true;
        }
#endif
        if (!known) {
            // Symbolic links and file systems without d_type: ask stat, which follows links.
            std::string path = directory;
            if (!path.empty() && path.back() != pathSeparator) path += pathSeparator;
            path += entry.name;
            struct stat st;
            entry.isDirectory = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return true;
}

bool directoryIdentity(const std::string& directory, uint64_t& device, uint64_t& inode) {
    struct stat st;
    if (stat(directory.empty() ? "." : directory.c_str(), &st) != 0) return false;
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool renameFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool deleteFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FILE* createExclusive(const std::string& path) { return std::fopen(path.c_str(), "wb+x"); }

int64_t currentTime() {
    if (fixedTime >= 0) return fixedTime;
    return static_cast<int64_t>(std::time(nullptr));
}

int32_t nextRandom() {
    if (fixedRandom >= 0) return static_cast<int32_t>(fixedRandom);
    return static_cast<int32_t>(std::rand());
}

void setTimeForTesting(int64_t seconds) { fixedTime = seconds; }
void setRandomForTesting(int64_t value) { fixedRandom = value; }

}  // namespace colvane::platform
