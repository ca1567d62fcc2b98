// The output's cross-reference table: an entry for every number handed out, the chain
// of free entries, and the trailer written after them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "syntax/pdfString.h"
#include "syntax/xrefTable.h"

namespace colvane {

class C_outputXrefTable {
  public:
    // Entry 0 free with generation 65535.
    C_outputXrefTable();

    int32_t count() const { return static_cast<int32_t>(entries_.size()); }
    // The entry of object n, or null outside the table.
    const S_xrefEntry* entry(int32_t n) const;
    // Bounds-checked: outside the table 0.
    char getType(int32_t n) const;

    // A new entry; its object number. A full table hands out its last number again.
    int32_t add(int64_t offset, int32_t generation, char type);
    // Drops the last entry (entry 0 stays); the count left.
    int32_t removeLast();
    // Outside the table these change nothing.
    void setOffset(int32_t n, int64_t offset);
    void setType(int32_t n, char type);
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
    std::vector<S_xrefEntry> entries_;
    int32_t rootObject_ = 0;
    int32_t infoObject_ = 0;
    int32_t encryptObject_ = 0;
    char version_[4] = {'.', '.', '.', 0};
    int32_t lastFree_ = 0;
};

}  // namespace colvane
