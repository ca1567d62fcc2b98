// Decoded object streams of one input, kept for a while so that the objects of a
// stream are taken from one decoding. Only a few recent streams are held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace colvane {

class C_pdfXrefTable;

class objectStreamCache {
  public:
    static constexpr size_t streamsKept = 4;

    // `decrypt` is given the text of each object stream before it is decoded.
    using decryptor = std::function<void(std::string& text)>;
    objectStreamCache(C_pdfXrefTable& xref, FILE* file, decryptor decrypt = decryptor())
        : xref_(xref), file_(file), decrypt_(std::move(decrypt)) {}

    // The value text of object `number` held in object stream `streamNumber`;
    // false when the stream cannot be read or does not hold the object.
    [[nodiscard]] bool extract(int32_t streamNumber, int32_t number, std::string& value);
    // How many times a stream was decoded (for tests).
    size_t decodeCount() const { return decodes_; }

  private:
    struct S_decodedStream {
        int32_t number = 0;
        std::string data;
        // Object number to [begin, end) in data.
        std::unordered_map<int32_t, std::pair<size_t, size_t>> members;
    };

    S_decodedStream* load(int32_t streamNumber);
    bool resolveLength(const std::string& value, int64_t& length);

    C_pdfXrefTable& xref_;
    FILE* file_;
    decryptor decrypt_;
    std::vector<std::unique_ptr<S_decodedStream>> recent_;  // most recent last
    size_t decodes_ = 0;
};

}  // namespace colvane
