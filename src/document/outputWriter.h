// The one writer of an output: it owns the file, the cross-reference table and the
// position, hands out the object numbers, and writes every object's header and end,
// recording where each object's bytes lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/outputFile.h"
#include "syntax/outputXrefTable.h"

namespace colvane {

// Where object n was last written in the output file, before any encryption: from the
// first digit of its "n 0 obj" to just after its "endobj". end is 0 while it is being
// written (or if it never was).
struct S_objectExtent {
    int64_t begin = 0;
    int64_t end = 0;
};

class C_outputWriter {
  public:
    C_outputWriter();
    C_outputWriter(const C_outputWriter&) = delete;
    C_outputWriter& operator=(const C_outputWriter&) = delete;

    // Creates (or empties) the file; false when it cannot.
    bool open(const std::string& name);
    bool isOpen() const { return file_.isOpen(); }
    // Tells this output from every other one of the run, closed ones included.
    uint64_t serial() const { return serial_; }

    C_outputFile& file() { return file_; }
    C_outputXrefTable& table() { return table_; }
    const C_outputXrefTable& table() const { return table_; }
    int64_t position() { return file_.position(); }

    // A number for an object written later, with an entry of type 'n' or 'f'.
    int32_t reserve(char type = 'n');
    // A number whose entry was reserved free (a page not inserted yet) is in use again.
    void claim(int32_t number);
    // A reserved number that will not be written: its entry joins the free chain.
    void release(int32_t number);
    // The last number goes back, as if never reserved; the count left.
    int32_t unreserveLast();

    // Writes "number 0 obj" where the file stands, and records it as the object's offset.
    void beginObject(int32_t number);
    // A new number, its object begun at once.
    int32_t beginNewObject();
    // Writes "endobj\r\n", and records where the object's bytes end.
    void endObject(int32_t number);
    // Where object n lies, the end 0 while it is being written; false when it is not an
    // object in use that was begun.
    bool extent(int32_t number, S_objectExtent& out) const;

    // The /ID strings, when the first one is empty: the MD5 digest of 16 strong random
    // bytes, the time, the output's name and its size, so that no two outputs share a key
    // made from it. False when no random bytes could be drawn.
    [[nodiscard]] bool makeFileId(const std::string& name, int64_t size);

    // The table and trailer after the objects; false on a write error.
    bool writeTable();

  private:
    C_outputFile file_;
    C_outputXrefTable table_;
    uint64_t serial_ = 0;
};

}  // namespace colvane
