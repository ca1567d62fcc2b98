// The cross-reference table of one document: read from an input file, or built
// for the output and written with its trailer. Each entry also carries the number
// its object received in the current output (the renumbering map).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "syntax/pdfString.h"

namespace colvane {

struct S_xrefEntry {
    int64_t offset = 0;  // file offset; for a free entry, the next free object
    int32_t generation = 0;
    char type = 0;             // 'n' in use, 'f' free, 0 not filled yet
    int32_t newNumber = 0;     // output number given to this object, 0 while not transferred
    int32_t objectStream = 0;  // for a compressed object: its object stream
    bool checked = false;      // input: the offset was checked against the object there
};

class C_pdfXrefTable {
  public:
    // Output table: entry 0 free with generation 65535.
    C_pdfXrefTable();
    // Reads the cross-reference data of the file; count() is 0 when it cannot be read.
    explicit C_pdfXrefTable(const std::string& path);

    int32_t count() const { return static_cast<int32_t>(entries_.size()); }
    // The entry of object n, or null outside the table.
    const S_xrefEntry* entry(int32_t n) const;

    // Writable (output) table only; on an input table these do nothing and return 0.
    int32_t addObject(int64_t offset, int32_t generation, char type);
    int32_t removeLast();
    void setRootObject(int32_t n);
    void setInfoObject(int32_t n);
    void setEncryptObject(int32_t n);
    void setOffset(int32_t n, int64_t offset);
    void setType(int32_t n, char type);
    // false on a write error.
    bool writeTable(FILE* out);

    // Getters and setters are bounds-checked: outside the table they read 0 and change nothing.
    char getType(int32_t n) const;
    int32_t getNewNumber(int32_t n) const;
    int32_t setNewNumber(int32_t n, int32_t newNumber);
    void clearNewNumbers();
    void freeObject(int32_t k);
    // The /ID strings, when the first one is empty: the MD5 digest of 16 strong random
    // bytes, the time, the output's name and its size, so that no two outputs share a key
    // made from it. False when no random bytes could be drawn.
    [[nodiscard]] bool makeFileId(const std::string& name = std::string(), int64_t size = 0);
    const char* setVersion(int major, int minor);

    // Input table: the smallest offset from which a search for "endobj" ran into the end
    // of the file, -1 while none did. The input does not change while it is open, so no
    // object starting there or later can be read: readers of its objects fail those at
    // once and lower the bound when a search of theirs meets the end. Null on an output
    // table, whose file grows.
    int64_t* unterminatedFrom() { return writable_ ? nullptr : &unterminatedFrom_; }

    // Input table, for every read of an object: entry n once its offset has been checked
    // against the object there (once per entry; for a compressed object, its stream's). A
    // wrong offset is looked for a few bytes around, then the whole file is scanned once.
    // Null outside the table. Earlier entry pointers may be invalid afterwards.
    const S_xrefEntry* checkedEntry(FILE* file, int32_t n);
    // Input table: the object read at entry n's offset began with its own header, as
    // holdsObjectHeader tells: checkedEntry need not look again. A reader that has the
    // bytes anyway saves the check its own read.
    void noteHeaderSeen(int32_t n);
    // Input table, when the catalog cannot be read or the page tree yields no page: scans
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
    bool writable() const { return writable_; }
    const char* version() const { return version_; }
    pdfString fileId[2];

  private:
    struct S_readState;
    // One section of the chain; `next` receives the /Prev offset, -1 when there is none.
    // False when the section does not parse.
    bool readClassicSection(S_readState& state, int64_t offset, int64_t& next);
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
    bool writable_ = false;
    char version_[4] = {'.', '.', '.', 0};
    int32_t lastFree_ = 0;
    int64_t unterminatedFrom_ = -1;
};

}  // namespace colvane
