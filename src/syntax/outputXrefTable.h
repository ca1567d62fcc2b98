// The output's cross-reference table: an entry for every number handed out, the chain
// of free entries, and the trailer written after them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "syntax/pdfString.h"

namespace colvane {

// An entry of the output's table. `end` is where the object's bytes end, just after its
// "endobj" (0 while it is being written, or if it never was): the record of each object's
// extent costs no table of its own.
struct S_outputEntry {
    int64_t offset = 0;  // where "n 0 obj" begins; for a free entry, the next free object
    int64_t end = 0;
    int32_t generation = 0;
    char type = 0;  // 'n' in use, 'f' free
};

class C_outputXrefTable {
  public:
    // Entry 0 free with generation 65535.
    C_outputXrefTable();

    int32_t count() const { return static_cast<int32_t>(entries_.size()); }
    // The entry of object n, or null outside the table.
    const S_outputEntry* entry(int32_t n) const;
    // Bounds-checked: outside the table 0.
    char getType(int32_t n) const;

    // A new entry; its object number. A full table hands out its last number again.
    int32_t add(int64_t offset, int32_t generation, char type);
    // Drops the last entry (entry 0 stays); the count left.
    int32_t removeLast();
    // Outside the table these change nothing. Inline: the writer sets them for every object.
    void setOffset(int32_t n, int64_t offset) {
        if (n >= 0 && n < count()) entries_[static_cast<size_t>(n)].offset = offset;
    }
    void setType(int32_t n, char type) {
        if (n >= 0 && n < count()) entries_[static_cast<size_t>(n)].type = type;
    }
    void setEnd(int32_t n, int64_t end) {
        if (n >= 0 && n < count()) entries_[static_cast<size_t>(n)].end = end;
    }
    // Links entry k into the chain of free entries that entry 0 heads.
    void freeObject(int32_t k);

    void setRootObject(int32_t n) { rootObject_ = n; }
    void setInfoObject(int32_t n) { infoObject_ = n; }
    void setEncryptObject(int32_t n) { encryptObject_ = n; }
    int32_t rootObject() const { return rootObject_; }
    int32_t infoObject() const { return infoObject_; }
    int32_t encryptObject() const { return encryptObject_; }
    // A version of two digits; other values leave it as it was.
    const char* setVersion(int major, int minor);
    const char* version() const { return version_; }
    pdfString fileId[2];

    // The section and the trailer, at the file's position; false on a write error.
    bool writeTable(FILE* out);

  private:
    std::vector<S_outputEntry> entries_;
    int32_t rootObject_ = 0;
    int32_t infoObject_ = 0;
    int32_t encryptObject_ = 0;
    char version_[4] = {'.', '.', '.', 0};
    int32_t lastFree_ = 0;
};

}  // namespace colvane
