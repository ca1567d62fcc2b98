#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/platform.h"

namespace colvane::platform {

namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int maxLinkHops = 40;
constexpr size_t copyChunk = 16 * 1024;
// The permission bits of a mode, and those with the set-id and sticky bits.
constexpr mode_t permissionBits = 0777;
constexpr mode_t modeBits = 07777;

// The scratch files a signal removes. The handler reads only this table, which is
// changed only while those signals are blocked.
constexpr int scratchSlots = 8;
constexpr size_t scratchPathSize = PATH_MAX;
struct S_scratchSlot {
    volatile sig_atomic_t used;
    char path[scratchPathSize];
};
S_scratchSlot scratchTable[scratchSlots];

// SIGPIPE: the console piped into a program that stopped reading; SIGQUIT: the quit key;
// SIGABRT: an abort, which must not leave the clear copy of a protected input behind.
constexpr int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE, SIGQUIT, SIGABRT};

void fillCleanupSet(sigset_t& set) {
    sigemptyset(&set);
    for (int sig : cleanupSignals) sigaddset(&set, sig);
}

// Holds the cleanup signals back for its lifetime, so that the table and the files
// it names change together.
class S_signalsHeld {
  public:
    S_signalsHeld() {
        sigset_t set;
        fillCleanupSet(set);
        sigprocmask(SIG_BLOCK, &set, &previous);
    }
    ~S_signalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    S_signalsHeld(const S_signalsHeld&) = delete;
    S_signalsHeld& operator=(const S_signalsHeld&) = delete;

  private:
    sigset_t previous;
};

int claimSlot(const std::string& path) {
    if (path.empty() || path.size() >= scratchPathSize) return -1;
    for (int i = 0; i < scratchSlots; ++i) {
        if (scratchTable[i].used) continue;
        std::memcpy(scratchTable[i].path, path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        scratchTable[i].used = 1;
        return i;
    }
    return -1;
}

void releaseSlot(int& slot) {
    if (slot >= 0 && slot < scratchSlots) scratchTable[slot].used = 0;
    slot = -1;
}

// Async-signal-safe: unlink, sigaction, sigprocmask and raise only.
extern "C" void removeScratchFiles(int sig) {
    for (S_scratchSlot& s : scratchTable)
        if (s.used) unlink(s.path);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

struct S_freeDeleter {
    void operator()(char* p) const { std::free(p); }
};

// realpath of an existing directory; "" when it cannot be resolved.
std::string realDirectory(const std::string& directory) {
    std::unique_ptr<char, S_freeDeleter> resolved(realpath(directory.c_str(), nullptr));
    return resolved ? std::string(resolved.get()) : std::string();
}

// open with O_EXCL, which also refuses a dangling symbolic link, as a stream for writing
// and reading back.
FILE* createWithMode(const std::string& path, mode_t mode, bool* nameTaken) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (nameTaken != nullptr) *nameTaken = fd < 0 && errno == EEXIST;
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "wb+");
    if (file == nullptr) {
        close(fd);
        (void)unlink(path.c_str());
    }
    return file;
}

bool writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// POSIX files have no text mode to turn off.
void prepareRuntime() noexcept {}

FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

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

FILE* createExclusive(const std::string& path, bool* nameTaken) {
    return createWithMode(path, 0666, nameTaken);
}

bool fileFacts(const std::string& path, S_fileFacts& facts) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    facts.device = static_cast<uint64_t>(st.st_dev);
    facts.inode = static_cast<uint64_t>(st.st_ino);
    facts.links = static_cast<uint64_t>(st.st_nlink);
    facts.mode = static_cast<uint32_t>(st.st_mode & modeBits);
    facts.owner = static_cast<uint32_t>(st.st_uid);
    facts.group = static_cast<uint32_t>(st.st_gid);
    facts.regular = S_ISREG(st.st_mode);
    return true;
}

std::string resolvePath(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop <= maxLinkHops && !current.empty(); ++hop) {
        const size_t slash = current.find_last_of(pathSeparator);
        const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") return realDirectory(current);
        const std::string directory = slash == std::string::npos ? std::string(".")
                                      : slash == 0               ? std::string(1, pathSeparator)
                                                                 : current.substr(0, slash);
        std::string resolved = realDirectory(directory);
        if (resolved.empty()) return std::string();
        if (resolved.back() != pathSeparator) resolved += pathSeparator;
        resolved += name;
        struct stat st;
        if (lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return resolved;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(resolved.c_str(), &target[0], target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return std::string();
        target.resize(static_cast<size_t>(n));
        if (target[0] != pathSeparator)
            target = resolved.substr(0, resolved.find_last_of(pathSeparator) + 1) + target;
        current = target;
    }
    return std::string();
}

// The system's answer comes first: it also refuses immutable and append-only files and
// read-only file systems. Root passes every permission test, so for root a file whose
// owner has no write bit counts as read-only: its owner asked that it stay as it is,
// and a careful root honours that as the owner would be made to.
bool mayReplace(const std::string& path) {
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    return geteuid() != 0 || (st.st_mode & S_IWUSR) != 0;
}

bool takeAttributes(const std::string& path, const S_fileFacts& like) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    // chown may clear the set-id bits, so the mode comes after it.
    const bool owned = (st.st_uid == like.owner && st.st_gid == like.group) ||
                       chown(path.c_str(), like.owner, like.group) == 0;
    return chmod(path.c_str(), static_cast<mode_t>(like.mode)) == 0 && owned;
}

void takeMode(const std::string& path, const S_fileFacts& like) {
    // Best effort: installing the output gives the bits again, with the owner.
    (void)chmod(path.c_str(), static_cast<mode_t>(like.mode & permissionBits));
}

void takeNewFileMode(const std::string& path) {
    // umask can only be read by setting it; the run has no other thread to disturb.
    const mode_t mask = umask(0);
    umask(mask);
    (void)chmod(path.c_str(), 0666 & ~mask);
}

FILE* createScratch(const std::string& path, int& slot, bool* nameTaken) {
    S_signalsHeld held;
    slot = -1;
    FILE* file = createWithMode(path, 0600, nameTaken);
    if (file != nullptr) slot = claimSlot(path);
    return file;
}

bool renameScratch(const std::string& from, const std::string& to, int& slot) {
    S_signalsHeld held;
    const bool renamed = renameFile(from, to);
    if (renamed) releaseSlot(slot);
    return renamed;
}

bool copyScratchOver(const std::string& from, const std::string& to, int& slot) {
    S_signalsHeld held;
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = open(to.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat source;
    struct stat target;
    bool ok = out >= 0 && fstat(in, &source) == 0 && fstat(out, &target) == 0;
    if (ok && source.st_size > target.st_size)
        ok = posix_fallocate(out, target.st_size, source.st_size - target.st_size) == 0;
    char buffer[copyChunk];
    while (ok) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = writeAll(out, buffer, static_cast<size_t>(n));
    }
    // The old contents may have been longer.
    if (ok) ok = ftruncate(out, source.st_size) == 0;
    if (out >= 0 && close(out) != 0) ok = false;
    close(in);
    if (ok) {
        // The target holds the contents now; a scratch file left over is only litter.
        (void)deleteFile(from);
        releaseSlot(slot);
    }
    return ok;
}

bool deleteScratch(const std::string& path, int& slot) {
    S_signalsHeld held;
    const bool deleted = deleteFile(path);
    releaseSlot(slot);
    return deleted;
}

void installInterruptCleanup() noexcept {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : cleanupSignals) {
        struct sigaction previous;
        if (sigaction(sig, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = removeScratchFiles;
        fillCleanupSet(action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

void keepFreedMemory() noexcept {
#ifdef __GLIBC__
    // The largest value the allocator takes for either.
    constexpr int keep = 32 << 20;
    mallopt(M_TRIM_THRESHOLD, keep);
    mallopt(M_MMAP_THRESHOLD, keep);
#endif
}

FILE* openUnnamedBeside(const std::string& path) {
#ifdef O_TMPFILE
    const size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? std::string(".")
                                  : slash == 0               ? std::string("/")
                                                             : path.substr(0, slash);
    const int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "w+b");
    if (f == nullptr) close(fd);
    return f;
#else
    (void)path;
    return nullptr;
#endif
}

size_t readFileAt(FILE* file, int64_t offset, char* destination, size_t count) {
    const int fd = fileno(file);
    size_t done = 0;
    while (fd >= 0 && offset >= 0 && done < count) {
        const ssize_t got = pread(fd, destination + done, count - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

}  // namespace colvane::platform
