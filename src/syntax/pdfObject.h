// One dictionary object: an ordered list of recognised keys with their value
// texts, and optional stream bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "syntax/streamFilters.h"
#include "syntax/tokens.h"

namespace colvane {

struct S_dictEntry {
    const char* name = nullptr;  // key name with its "/", from a key table or a constant
    int32_t keyId = 0;           // 0 for entries the program adds itself
    std::string value;           // the value text, byte for byte
};

class C_pdfObject {
  public:
    C_pdfObject() = default;
    // Parses the text of an indirect object ("N G obj" through "endobj") for the keys
    // of `table`; with readStream, takes the stream bytes along (bounded by the text).
    C_pdfObject(const char* text, size_t length, const S_keyDef* table, bool readStream);

    void addEntry(const char* name, const char* value, size_t length, int32_t keyId);
    void appendStreamData(const char* bytes, size_t count);
    // Value text of the first entry with that id, or null.
    const std::string* getValue(int32_t id) const;
    // Appends the object in the output syntax, what stands between its header and its
    // "endobj"; false without the memory for it.
    [[nodiscard]] bool appendBody(std::string& out) const;
    // The stream bytes, decoded through the stream's filters when decode is set; empty
    // when they cannot be decoded.
    std::string getStreamData(bool decode) const;
    // The stream bytes decoded through the stream's filters into `out`. Each filter
    // stops after maxDecodedSize bytes, so that a small hostile stream cannot claim the
    // memory. Indirect filter parameters are read through `resolve`.
    [[nodiscard]] filterResult decodeStream(
        std::string& out, const referenceResolver& resolve = referenceResolver()) const;
    static constexpr size_t maxDecodedSize = size_t{1} << 28;
    // After parsing: where the stream data starts in the text (-1 without "stream"),
    // the /Length as written, and whether it was an indirect reference, so that
    // the caller can resolve it and call takeStream.
    int64_t streamStart() const { return streamStart_; }
    int64_t declaredLength() const { return declaredLength_; }
    bool lengthIsReference() const { return lengthIsReference_; }
    // Replaces the stream bytes by `length` bytes of `text` from streamStart() (bounded by the
    // text).
    void takeStream(const char* text, size_t textLength, size_t length);

    bool wellFormed() const { return wellFormed_; }
    int32_t objectNumber() const { return objectNumber_; }
    const std::vector<S_dictEntry>& entries() const { return entries_; }
    const std::string& streamData() const { return stream_; }

  private:
    std::vector<S_dictEntry> entries_;
    std::string stream_;
    bool hasStream_ = false;
    bool wellFormed_ = true;
    int32_t objectNumber_ = 0;
    int64_t streamStart_ = -1;
    int64_t declaredLength_ = 0;
    bool lengthIsReference_ = false;
};

}  // namespace colvane
