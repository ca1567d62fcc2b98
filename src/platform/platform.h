// The few operating-system services the program needs, behind one small
// interface so that another system only has to reimplement this file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace colvane::platform {

#ifdef _WIN32
// The separator the program puts between a directory and a name.
constexpr char pathSeparator = '\\';
// Those a typed path may hold: Windows takes "/" as well.
constexpr const char* pathSeparators = "\\/";
#else
constexpr char pathSeparator = '/';
constexpr const char* pathSeparators = "/";
#endif

// Run first: every file opened from then on is untranslated (no line-end conversion), and
// so are the standard output and error streams, so that "\r\n" reaches them as two bytes.
void prepareRuntime() noexcept;

// fopen, except that on Windows the file can be renamed or deleted while it is open, as
// on POSIX: an interrupted run removes its scratch files while they are being written.
FILE* openFile(const std::string& path, const char* mode);

struct DirectoryEntry {
    std::string name;  // bare name, without its directory
    bool isDirectory = false;
};

// Entries of a directory in the order the file system returns them ("." and ".."
// included, as a directory search over "*.*" gives them). False when the
// directory cannot be searched.
bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries);

// Device and inode of a directory (or any file), following symbolic links; false when it
// cannot be read. On Windows: the volume serial number and the file index.
bool directoryIdentity(const std::string& directory, uint64_t& device, uint64_t& inode);

// A file for writing and reading back that has no name, in the directory of `path`, gone
// when closed; null where the system or the file system cannot make one (the caller then
// uses a named scratch file).
FILE* openUnnamedBeside(const std::string& path);

// Reads up to `count` bytes at `offset` of an open file without using or moving its
// position, so that several threads may read one file at once (what was written to it
// through `file` must have been flushed); the count read, short at the end or on an error.
size_t readFileAt(FILE* file, int64_t offset, char* destination, size_t count);

// Lets the allocator keep what is freed for what is allocated next, up to tens of MB,
// instead of giving it back to the system each time: threads that read and free large
// objects one after another otherwise pay a page fault for every page of each. It does
// not raise the peak a run takes.
void keepFreedMemory() noexcept;

bool renameFile(const std::string& from, const std::string& to);
bool deleteFile(const std::string& path);
bool fileExists(const std::string& path);
// True for a regular file (symbolic links followed). Only such files are read as
// documents: opening a named pipe waits for a writer, and devices or directories
// hold no document; the check itself opens nothing.
bool isRegularFile(const std::string& path);

// Creates a file for writing and reading back, failing when it already exists. When it
// fails, `nameTaken` (if given) tells whether the name was taken (by any kind of entry, a
// dangling link included) rather than refused by the directory: another name may then
// succeed.
FILE* createExclusive(const std::string& path, bool* nameTaken = nullptr);

// What stat tells of a path, symbolic links followed. On Windows `device` and `inode` are
// the volume serial number and the file index (0 for devices), `mode` holds the file
// attributes, and `owner` and `group` are 0: owners there are security descriptors.
struct S_fileFacts {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t links = 0;
    uint32_t mode = 0;  // permission bits only
    uint32_t owner = 0;
    uint32_t group = 0;
    bool regular = false;
};
[[nodiscard]] bool fileFacts(const std::string& path, S_fileFacts& facts);

// The path that a name leads to: its directory made absolute with every link, "." and
// ".." resolved, and its last component followed while it is a symbolic link (a dangling
// one too, so that writing through it creates the file it names). "" when the directory
// does not exist or the links loop.
[[nodiscard]] std::string resolvePath(const std::string& path);

// Whether the runner may write over the existing file `path` (see the definition).
[[nodiscard]] bool mayReplace(const std::string& path);

// Gives `path` the permission bits, owner and group of `like`; false when the owner or
// the group could not be given (only root may give a file away). On Windows: the hidden,
// system, archive and not-indexed attributes; permissions come from the folder, as for
// any new file there.
[[nodiscard]] bool takeAttributes(const std::string& path, const S_fileFacts& like);
// Gives `path` the permission bits of `like`, as far as its owner may. Nothing on Windows,
// where a new file already has its folder's permissions.
void takeMode(const std::string& path, const S_fileFacts& like);
// Gives the scratch file `path` the mode an ordinary new file gets (0666 less the
// umask): scratch files are created readable by their owner only. Nothing on Windows.
void takeNewFileMode(const std::string& path);

// Scratch files: created like createExclusive, but readable and writable by their owner
// only (they may hold what protected inputs held in the clear), and registered in a
// fixed table that a signal ending the run (SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE,
// SIGQUIT, SIGABRT; on Windows Ctrl-C, Ctrl-Break, closing the console window and abort)
// empties by unlinking each name before the signal takes its default course. `slot`
// receives the registration, -1 when the name could not be registered (too long, table
// full). Renaming or deleting a scratch file goes through the functions below, which end
// its registration.
FILE* createScratch(const std::string& path, int& slot, bool* nameTaken = nullptr);
// A free scratch name next to `name` ("<name>.<n>.tmp", shortened when the bare name
// would outgrow the file system's limit), created and registered; "" when none can be.
[[nodiscard]] std::string reserveScratchName(const std::string& name, int& slot);
[[nodiscard]] bool renameScratch(const std::string& from, const std::string& to, int& slot);
// Writes the bytes of the scratch file `from` over the existing file `to`, in place, so
// that its inode, links, owner and mode stay, then deletes the scratch file. The file
// grows first to the size it will have, so that a full disk or a size limit stops the
// copy before it has changed anything; the signals wait until the copy is done. False
// when it failed: the scratch file is then still there and registered.
[[nodiscard]] bool copyScratchOver(const std::string& from, const std::string& to, int& slot);
bool deleteScratch(const std::string& path, int& slot);
// Installs the handler; signals that the run was started with ignored stay ignored (on
// Windows a process started with Ctrl-C disabled never sees it).
void installInterruptCleanup() noexcept;

// Seconds since 1970; can be fixed by tests.
int64_t currentTime();
// When random bytes are fixed (setRandomForTesting, or a build configured with
// COLVANE_FIXED_RANDOM for comparing outputs byte for byte), fills `count` bytes with the
// next ones of a sequence drawn from the fixed value and returns true; otherwise false,
// and the strong generator of the crypto library is to be used.
bool fixedRandomBytes(unsigned char* bytes, size_t count);

// Test seams: a negative value restores the real source.
void setTimeForTesting(int64_t seconds);
void setRandomForTesting(int64_t value);

}  // namespace colvane::platform
