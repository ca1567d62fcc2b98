// Decoded object streams of one input, kept for a while so that the objects of a
// stream are taken from one decoding. What is kept is bounded by its decoded bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>

#include "syntax/fileWindow.h"

namespace colvane {

class C_pdfXrefTable;

class objectStreamCache {
  public:
    // The decoded bytes held together at most. Each stream inflates to at most
    // C_pdfObject::maxDecodedSize, so that a few small streams of a hostile file cannot
    // claim gigabytes; one stream larger than the bound is still decoded and used, and
    // is then held alone.
    static constexpr size_t maxHeldBytes = size_t{128} << 20;

    // `decrypt` is given the stream data of each object stream, as stored, with the
    // stream's object and generation numbers, before they are inflated.
    using decryptor = std::function<void(int32_t number, int32_t generation, std::string& data)>;
    objectStreamCache(C_pdfXrefTable& xref, FILE* file, decryptor decrypt = decryptor(),
                      size_t heldLimit = maxHeldBytes)
        : xref_(xref),
          file_(file),
          window_(file),
          decrypt_(std::move(decrypt)),
          heldLimit_(heldLimit) {}

    // The value text of object `number` held in object stream `streamNumber`;
    // false when the stream cannot be read or does not hold the object.
    [[nodiscard]] bool extract(int32_t streamNumber, int32_t number, std::string& value);
    // How many times a stream was decoded (for tests).
    size_t decodeCount() const { return decodes_; }
    // The decoded bytes held now and the streams they belong to (for tests).
    size_t heldBytes() const { return held_; }
    size_t heldStreams() const;

  private:
    struct S_decodedStream {
        int32_t number = 0;
        std::string data;
        // Object number to [begin, end) in data.
        std::unordered_map<int32_t, std::pair<size_t, size_t>> members;
    };
    using streamList = std::list<S_decodedStream>;

    // Decodes the stream into `stream`; false leaves it without data or members.
    bool decode(int32_t streamNumber, S_decodedStream& stream);
    bool resolveLength(const std::string& value, int64_t& length);
    // The value text of object `number`, stored outside object streams, for the
    // indirect parameters of a stream's filters.
    bool readValue(int32_t number, std::string& value);
    // The size of the input file, measured once: it bounds every length a stream claims.
    int64_t fileSize();
    // Keeps a decoded stream, releasing the least recent ones that would exceed the bound.
    S_decodedStream* keep(S_decodedStream&& stream);

    C_pdfXrefTable& xref_;
    FILE* file_;
    C_fileWindow window_;
    decryptor decrypt_;
    size_t heldLimit_;
    streamList recent_;  // most recent last; a stream that could not be read stays empty
    std::unordered_map<int32_t, streamList::iterator> byNumber_;
    size_t held_ = 0;
    size_t decodes_ = 0;
    int64_t fileSize_ = -1;
};

}  // namespace colvane
