// The cross-reference table of an input file, read once and mended where the file
// is damaged. The output's table is C_outputXrefTable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "syntax/pdfString.h"

namespace colvane {

// The small fields stand together, so that an entry of a large table takes 24 bytes.
struct S_xrefEntry {
    int64_t offset = 0;  // file offset; for a free entry, the next free object
    int32_t generation = 0;
    int32_t objectStream = 0;  // for a compressed object: its object stream
    // Raised when the scan of the whole file gives the entry another object: what was
    // made of the earlier one (a number in an output) no longer holds.
    uint32_t definition = 0;
    char type = 0;         // 'n' in use, 'f' free, 0 not filled yet
    bool checked = false;  // input: the offset was checked against the object there
};

class C_pdfXrefTable {
  public:
    // An empty table, of no file.
    C_pdfXrefTable() = default;
    // Reads the cross-reference data of the file; count() is 0 when it cannot be read.
    explicit C_pdfXrefTable(const std::string& path);

    int32_t count() const { return static_cast<int32_t>(entries_.size()); }
    // The entry of object n, or null outside the table.
    const S_xrefEntry* entry(int32_t n) const {
        return n < 0 || n >= count() ? nullptr : &entries_[static_cast<size_t>(n)];
    }

    // Bounds-checked: outside the table 0.
    char getType(int32_t n) const;

    // The smallest offset from which a search for "endobj" ran into the end
    // of the file, -1 while none did. The input does not change while it is open, so no
    // object starting there or later can be read: readers of its objects fail those at
    // once and lower the bound when a search of theirs meets the end.
    int64_t* unterminatedFrom() { return &unterminatedFrom_; }

    // For every read of an object: entry n once its offset has been checked
    // against the object there (once per entry; for a compressed object, its stream's). A
    // wrong offset is looked for a few bytes around, then the whole file is scanned once.
    // Null outside the table. Earlier entry pointers may be invalid afterwards.
    const S_xrefEntry* checkedEntry(FILE* file, int32_t n);
    // The object read at entry n's offset began with its own header, as
    // holdsObjectHeader tells: checkedEntry need not look again. A reader that has the
    // bytes anyway saves the check its own read.
    void noteHeaderSeen(int32_t n);
    // When the catalog cannot be read or the page tree yields no page: scans
    // the whole file, once. True when the scan ran now, so that a second reading may succeed.
    bool repairAfterFailure(FILE* file);
    // Whether the cross-reference data had to be mended (the file's diagnostic is printed then).
    bool repaired() const { return announced_; }

    int32_t rootObject() const { return rootObject_; }
    int32_t infoObject() const { return infoObject_; }
    int32_t encryptObject() const { return encryptObject_; }
    // The trailer names an encryption: a reference (encryptObject, 0 when it is no valid
    // object number) or a direct dictionary (encryptDictionary, empty when unreadable).
    bool encrypted() const { return encryptDeclared_ || encryptObject_ != 0; }
    const std::string& encryptDictionary() const { return encryptDictionary_; }
    const char* version() const { return version_; }
    pdfString fileId[2];

  private:
    struct S_readState;
    // One section of the chain; `next` receives the /Prev offset, -1 when there is none.
    // False when the section does not parse.
    bool readClassicSection(S_readState& state, int64_t offset, int64_t& next);
    // One 20-byte entry of a classic subsection as object n, unless a newer section filled it.
    void fillClassicEntry(S_readState& state, int64_t n, const char* entry);
    bool readStreamSection(S_readState& state, int64_t offset, int64_t& next, bool hybrid);
    // The entries of a stream section's decoded data, as its /Index numbers them.
    void fillStreamEntries(S_readState& state, const std::string& data, const int widths[3],
                           const std::vector<int64_t>& index, bool hybrid);
    // The parts of reading the file: the /Size of the last trailer, when the tail holds
    // one, sizes the table; the chain of sections from `offset` on (false on a fault of
    // the chain; `mended` set when a section was found a few bytes off).
    void sizeFromTail(S_readState& state, const std::string& tail);
    bool readSectionChain(S_readState& state, int64_t offset, bool& mended);
    // Makes room for object n in an input table; false when n is beyond what the file can hold.
    bool reserve(S_readState& state, int64_t n);
    // Sets the number of entries (and of their sections); false when memory runs out.
    bool resizeEntries(S_readState& state, int64_t n);

    // The whole-file scan; entries whose offsets hold their objects stay as they are.
    bool repairFromScan(FILE* file);
    bool holdsObject(FILE* file, int32_t n) const;
    bool growTo(int64_t n);
    void noteRepaired(int32_t object = 0, int64_t offset = -1);

    std::vector<S_xrefEntry> entries_;
    std::string path_;
    int64_t fileSize_ = 0;
    int64_t objectLimit_ = 0;
    bool scanned_ = false;
    bool announced_ = false;
    int32_t rootObject_ = 0;
    int32_t infoObject_ = 0;
    int32_t encryptObject_ = 0;
    bool encryptDeclared_ = false;
    std::string encryptDictionary_;
    char version_[4] = {'.', '.', '.', 0};
    int64_t unterminatedFrom_ = -1;
};

}  // namespace colvane
