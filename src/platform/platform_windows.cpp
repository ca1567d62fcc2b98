#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/platform.h"

namespace colvane::platform {

namespace {

constexpr size_t copyChunk = 16 * 1024;
// What the file functions take as one path without the "\\?\" prefix, its terminator
// included.
constexpr size_t scratchPathSize = MAX_PATH;
// The attributes that a replacing file takes over: the others describe the file's
// storage (compressed, sparse, a link) or would stop the replacement (read-only).
constexpr DWORD carriedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// What the default handler of a console event exits with.
constexpr UINT interruptedExit = static_cast<UINT>(STATUS_CONTROL_C_EXIT);
// Every file the program opens may be renamed or deleted by the run while it is open.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The scratch files that an interruption removes. The console handler runs on a thread
// of its own; it takes the same lock as every change of the table and the files. Each
// slot keeps the handle the file was last opened with: the handler closes it before the
// delete, because a file deleted while open is only marked for deletion, and wine may
// leave such a file behind when the process ends.
constexpr int scratchSlots = 8;
struct S_scratchSlot {
    bool used;
    HANDLE handle;
    wchar_t path[scratchPathSize];
};
S_scratchSlot scratchTable[scratchSlots];
SRWLOCK tableLock = SRWLOCK_INIT;

// Holds the console handler back for its lifetime, so that the table and the files it
// names change together.
class S_signalsHeld {
  public:
    S_signalsHeld() { AcquireSRWLockExclusive(&tableLock); }
    ~S_signalsHeld() { ReleaseSRWLockExclusive(&tableLock); }
    S_signalsHeld(const S_signalsHeld&) = delete;
    S_signalsHeld& operator=(const S_signalsHeld&) = delete;
};

// Names are held in UTF-8 and handed to the wide functions, so that a name outside the
// ANSI code page is found, opened and written as it is. An empty result for text that is
// not UTF-8, which no name the system gave can be.
std::wstring widePath(const std::string& path) {
    if (path.empty()) return std::wstring();
    try {
        const int length = static_cast<int>(path.size());
        const int units =
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, nullptr, 0);
        if (units <= 0) return std::wstring();
        std::wstring wide(static_cast<size_t>(units), L'\0');
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, &wide[0], units);
        return wide;
    } catch (const std::exception&) {
        return std::wstring();
    }
}

std::string utf8Path(const wchar_t* path, size_t length) {
    if (length == 0) return std::string();
    try {
        const int units = static_cast<int>(length);
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, path, units, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0) return std::string();
        std::string out(static_cast<size_t>(bytes), '\0');
        WideCharToMultiByte(CP_UTF8, 0, path, units, &out[0], bytes, nullptr, nullptr);
        return out;
    } catch (const std::exception&) {
        return std::string();
    }
}

DWORD attributesOf(const std::string& path) { return GetFileAttributesW(widePath(path).c_str()); }

class S_handle {
  public:
    explicit S_handle(HANDLE h) : handle(h) {}
    ~S_handle() {
        if (valid()) CloseHandle(handle);
    }
    S_handle(const S_handle&) = delete;
    S_handle& operator=(const S_handle&) = delete;
    bool valid() const { return handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle; }
    // Gives the handle up, so that its close can be looked at.
    HANDLE release() {
        HANDLE h = handle;
        handle = INVALID_HANDLE_VALUE;
        return h;
    }

  private:
    HANDLE handle;
};

// A handle for looking at a file or directory (links followed) without reading it.
HANDLE openForFacts(const std::string& path) {
    return CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

int claimSlot(const std::string& path) {
    const std::wstring wide = widePath(path);
    if (wide.empty() || wide.size() >= scratchPathSize) return -1;
    for (int i = 0; i < scratchSlots; ++i) {
        if (scratchTable[i].used) continue;
        std::memcpy(scratchTable[i].path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
        scratchTable[i].handle = INVALID_HANDLE_VALUE;
        scratchTable[i].used = true;
        return i;
    }
    return -1;
}

// Notes the handle of a registered scratch file. A handle left from a file closed since
// is harmless: the handler only closes it on its way out of the process.
void noteHandle(const std::string& path, HANDLE handle) {
    const std::wstring wide = widePath(path);
    for (S_scratchSlot& s : scratchTable)
        if (s.used && wide == s.path) s.handle = handle;
}

void releaseSlot(int& slot) {
    if (slot >= 0 && slot < scratchSlots) scratchTable[slot].used = false;
    slot = -1;
}

// Runs on a thread of its own. The lock waits for a change of the table (or a copy over
// an output) in progress, and is never given back: the process ends holding it, so that
// no new scratch file can appear after the table was emptied.
BOOL WINAPI removeScratchFiles(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    AcquireSRWLockExclusive(&tableLock);
    for (S_scratchSlot& s : scratchTable) {
        if (!s.used) continue;
        if (s.handle != INVALID_HANDLE_VALUE) CloseHandle(s.handle);
        DeleteFileW(s.path);
    }
    TerminateProcess(GetCurrentProcess(), interruptedExit);
    return TRUE;
}

// abort() raises SIGABRT on the thread that called it, which may hold the table's lock
// already: the lock is not taken, the files go, and abort then ends the process.
extern "C" void removeScratchOnAbort(int) {
    for (S_scratchSlot& s : scratchTable) {
        if (!s.used) continue;
        if (s.handle != INVALID_HANDLE_VALUE) CloseHandle(s.handle);
        DeleteFileW(s.path);
    }
}

// fopen's mode as CreateFile's access and disposition, and _open's flags. False for
// modes the program does not use ("a").
bool readMode(const char* mode, DWORD& access, DWORD& disposition, int& flags,
              std::string& streamMode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    const bool exclusive = std::strchr(mode, 'x') != nullptr;
    streamMode = update ? "+b" : "b";
    if (mode[0] == 'r') {
        access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
        disposition = OPEN_EXISTING;
        flags = update ? _O_RDWR : _O_RDONLY;
        streamMode.insert(0, "r");
    } else if (mode[0] == 'w') {
        access = GENERIC_WRITE | (update ? GENERIC_READ : 0);
        disposition = exclusive ? CREATE_NEW : CREATE_ALWAYS;
        flags = update ? _O_RDWR : _O_WRONLY;
        streamMode.insert(0, "w");
    } else {
        return false;
    }
    flags |= _O_BINARY;
    return true;
}

bool writeAll(HANDLE file, const char* bytes, DWORD length) {
    while (length > 0) {
        DWORD written = 0;
        if (!WriteFile(file, bytes, length, &written, nullptr) || written == 0) return false;
        bytes += written;
        length -= written;
    }
    return true;
}

bool moveTo(HANDLE file, int64_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

// Makes the file `size` bytes long, growing or cutting it.
bool resize(HANDLE file, int64_t size) { return moveTo(file, size) && SetEndOfFile(file); }

// The name a handle leads to, links resolved, without the "\\?\" that the system puts
// before it; "" when it cannot tell.
std::string finalPath(HANDLE file) {
    std::wstring wide(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n = GetFinalPathNameByHandleW(file, &wide[0], static_cast<DWORD>(wide.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return std::string();
        if (n < wide.size()) {
            const std::string path = utf8Path(wide.data(), n);
            if (path.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\" + path.substr(7);
            if (path.compare(0, 4, "\\\\?\\") == 0) return path.substr(4);
            return path;
        }
        wide.assign(n, L'\0');  // n is the size needed, its terminator included
    }
    return std::string();
}

std::string fullPath(const std::string& path) {
    const std::wstring wide = widePath(path);
    if (wide.empty()) return std::string();
    std::wstring full(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n =
            GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
        if (n == 0) return std::string();
        if (n < full.size()) return utf8Path(full.data(), n);
        full.assign(n, L'\0');
    }
    return std::string();
}

bool isDirectoryPath(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// fopen through CreateFile, which can share the file for deletion and renaming. Takes
// no lock: createScratch holds the table's already.
FILE* openStream(const std::string& path, const char* mode, HANDLE& handle) {
    handle = INVALID_HANDLE_VALUE;
    DWORD access = 0;
    DWORD disposition = 0;
    int flags = 0;
    std::string streamMode;
    const std::wstring wide = widePath(path);
    if (!readMode(mode, access, disposition, flags, streamMode)) {
        const std::wstring wideMode(mode, mode + std::strlen(mode));
        return wide.empty() ? nullptr : _wfopen(wide.c_str(), wideMode.c_str());
    }
    HANDLE h = CreateFileW(wide.c_str(), access, shareAll, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    FILE* file = _fdopen(fd, streamMode.c_str());
    if (file == nullptr) {
        _close(fd);  // closes the handle too
        return nullptr;
    }
    handle = h;
    return file;
}

// Why an exclusive creation failed: CreateFile's own error, read before anything else
// can change it.
void noteCreation(FILE* created, bool* nameTaken) {
    const DWORD error = created == nullptr ? GetLastError() : ERROR_SUCCESS;
    if (nameTaken != nullptr)
        *nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

}  // namespace

void prepareRuntime() noexcept {
    _fmode = _O_BINARY;
    // Standard streams are opened before main, in text mode: they are switched here.
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
}

FILE* openFile(const std::string& path, const char* mode) {
    S_signalsHeld held;
    HANDLE handle;
    FILE* file = openStream(path, mode, handle);
    if (file != nullptr) noteHandle(path, handle);
    return file;
}

bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    std::string pattern = directory.empty() ? std::string(".") : directory;
    if (std::strchr(pathSeparators, pattern.back()) == nullptr) pattern += pathSeparator;
    pattern += "*.*";
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(widePath(pattern).c_str(), &found);
    // A folder in which nothing matches is searched all the same; one that cannot be
    // searched is not.
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                error == ERROR_NO_MORE_FILES) &&
               isDirectoryPath(directory.empty() ? "." : directory);
    }
    do {
        DirectoryEntry entry;
        entry.name = utf8Path(found.cFileName, std::wcslen(found.cFileName));
        entry.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

bool directoryIdentity(const std::string& directory, uint64_t& device, uint64_t& inode) {
    S_handle h(openForFacts(directory.empty() ? "." : directory));
    BY_HANDLE_FILE_INFORMATION info;
    if (!h.valid() || GetFileType(h.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(h.get(), &info))
        return false;
    device = info.dwVolumeSerialNumber;
    inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// Unlike the runtime's rename, a move replaces a file that has the target's name, as a
// POSIX rename does.
bool renameFile(const std::string& from, const std::string& to) {
    return MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING) !=
           0;
}

bool deleteFile(const std::string& path) { return _wremove(widePath(path).c_str()) == 0; }

bool fileExists(const std::string& path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

// Devices (NUL, CON, COM1 …) have no attributes of a file of their own: their handle tells.
bool isRegularFile(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;
    S_handle h(openForFacts(path));
    return h.valid() && GetFileType(h.get()) == FILE_TYPE_DISK;
}

FILE* createExclusive(const std::string& path, bool* nameTaken) {
    HANDLE handle;
    FILE* file = openStream(path, "wb+x", handle);
    noteCreation(file, nameTaken);
    return file;
}

bool fileFacts(const std::string& path, S_fileFacts& facts) {
    S_handle h(openForFacts(path));
    if (!h.valid()) return false;
    facts = S_fileFacts();
    if (GetFileType(h.get()) != FILE_TYPE_DISK) {
        facts.links = 1;  // a device: no identity, not regular
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h.get(), &info)) return false;
    facts.device = info.dwVolumeSerialNumber;
    facts.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    facts.links = info.nNumberOfLinks;
    facts.mode = info.dwFileAttributes;
    facts.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return true;
}

// The full path, with the folder (and the file, when it exists) resolved through their
// handles, which follows symbolic links and junctions. A dangling link is not followed:
// the program then replaces the link itself.
std::string resolvePath(const std::string& path) {
    const std::string full = fullPath(path);
    if (full.empty()) return std::string();
    S_handle file(openForFacts(full));
    if (file.valid()) {
        // A device (NUL, CON …) has no folder: its name is its path.
        if (GetFileType(file.get()) != FILE_TYPE_DISK) return full;
        const std::string resolved = finalPath(file.get());
        if (!resolved.empty()) return resolved;
    }
    const size_t slash = full.find_last_of(pathSeparators);
    if (slash == std::string::npos || slash + 1 == full.size()) return std::string();
    // A drive's root keeps its separator: "C:" alone is the drive's current folder.
    const std::string folder = full.substr(0, slash == 2 && full[1] == ':' ? slash + 1 : slash);
    if (!isDirectoryPath(folder)) return std::string();
    S_handle directory(openForFacts(folder));
    std::string resolved = directory.valid() ? finalPath(directory.get()) : std::string();
    if (resolved.empty()) resolved = folder;
    if (std::strchr(pathSeparators, resolved.back()) == nullptr) resolved += pathSeparator;
    return resolved + full.substr(slash + 1);
}

// A read-only file is never replaced; otherwise the answer is whether the file opens
// for writing, which also asks its permissions and whether another program holds it.
bool mayReplace(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;
    S_handle h(CreateFileW(widePath(path).c_str(), GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h.valid();
}

bool takeAttributes(const std::string& path, const S_fileFacts& like) {
    const DWORD attributes = like.mode & carriedAttributes;
    return SetFileAttributesW(widePath(path).c_str(),
                              attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL) != 0;
}

void takeMode(const std::string& path, const S_fileFacts& like) {
    (void)path;
    (void)like;
}

void takeNewFileMode(const std::string& path) { (void)path; }

FILE* createScratch(const std::string& path, int& slot, bool* nameTaken) {
    S_signalsHeld held;
    slot = -1;
    HANDLE handle;
    FILE* file = openStream(path, "wb+x", handle);
    noteCreation(file, nameTaken);
    if (file != nullptr) {
        slot = claimSlot(path);
        noteHandle(path, handle);
    }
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
    bool ok = false;
    {
        S_handle in(CreateFileW(widePath(from).c_str(), GENERIC_READ, shareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        S_handle out(CreateFileW(widePath(to).c_str(), GENERIC_WRITE, shareAll, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER source;
        LARGE_INTEGER target;
        ok = in.valid() && out.valid() && GetFileSizeEx(in.get(), &source) &&
             GetFileSizeEx(out.get(), &target);
        // Grown first, so that a full disk stops the copy before it has changed anything.
        if (ok && source.QuadPart > target.QuadPart) ok = resize(out.get(), source.QuadPart);
        if (ok) ok = moveTo(out.get(), 0);
        char buffer[copyChunk];
        while (ok) {
            DWORD n = 0;
            if (!ReadFile(in.get(), buffer, sizeof buffer, &n, nullptr)) ok = false;
            if (!ok || n == 0) break;
            ok = writeAll(out.get(), buffer, n);
        }
        // The old contents may have been longer.
        if (ok) ok = resize(out.get(), source.QuadPart);
        if (ok) ok = CloseHandle(out.release()) != 0;
    }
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
    SetConsoleCtrlHandler(removeScratchFiles, TRUE);
    (void)std::signal(SIGABRT, removeScratchOnAbort);
}

// Deleting on close would need the file opened by the system's own call; the named
// scratch file serves.
FILE* openUnnamedBeside(const std::string&) { return nullptr; }

// The system's heap keeps freed blocks itself.
void keepFreedMemory() noexcept {}

size_t readFileAt(FILE* file, int64_t offset, char* destination, size_t count) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    size_t done = 0;
    while (h != INVALID_HANDLE_VALUE && offset >= 0 && done < count) {
        // An offset given with the read makes it positional on any handle.
        const uint64_t at = static_cast<uint64_t>(offset) + done;
        OVERLAPPED position = {};
        position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD want = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(h, destination + done, want, &got, &position) || got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace colvane::platform
