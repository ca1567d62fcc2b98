// The few operating-system services the program needs, behind one small
// interface so that another system only has to reimplement this file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace colvane::platform {

// The separator the program puts between a directory and a name.
constexpr char pathSeparator = '/';

struct DirectoryEntry {
    std::string name;  // bare name, without its directory
    bool isDirectory = false;
};

// Entries of a directory in the order the file system returns them ("." and ".."
// included, as a directory search over "*.*" gives them). False when the
// directory cannot be searched.
bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries);

// Device and inode of a directory, following symbolic links; false when it cannot be read.
bool directoryIdentity(const std::string& directory, uint64_t& device, uint64_t& inode);

bool renameFile(const std::string& from, const std::string& to);
bool deleteFile(const std::string& path);
bool fileExists(const std::string& path);
// True for a regular file (symbolic links followed). Only such files are read as
// documents: opening a named pipe waits for a writer, and devices or directories
// hold no document; the check itself opens nothing.
bool isRegularFile(const std::string& path);

// Creates a file for writing and reading back, failing when it already exists.
FILE* createExclusive(const std::string& path);

// Seconds since 1970; can be fixed by tests.
int64_t currentTime();
// The runtime's pseudo-random generator, never seeded; can be fixed by tests.
int32_t nextRandom();

// Test seams: a negative value restores the real source.
void setTimeForTesting(int64_t seconds);
void setRandomForTesting(int64_t value);

}  // namespace colvane::platform
