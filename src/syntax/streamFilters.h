// Decoding of the streams the program reads itself (cross-reference streams and object
// streams): the standard filters with their parameters. Page content is never decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace colvane {

enum class filterResult {
    decoded,      // the output holds the data (cut at the size bound, if it was reached)
    unsupported,  // a filter, a predictor or a parameter the program does not decode
    corrupt,      // the data break the filter's rules
    noMemory,     // the memory for the output is not to be had
};

// The value text of indirect object `number` (what stands between "obj" and "endobj");
// false when it cannot be read.
using referenceResolver = std::function<bool(int32_t number, std::string& value)>;

struct S_predictorParms {
    int64_t predictor = 1;
    int64_t columns = 1;
    int64_t colors = 1;
    int64_t bitsPerComponent = 8;
};

// Each decoder replaces `out` with at most `limit` decoded bytes of `in`; the bytes
// after an end-of-data marker are ignored, and a missing marker is no fault.
[[nodiscard]] filterResult decodeAsciiHex(const std::string& in, size_t limit, std::string& out);
[[nodiscard]] filterResult decodeAscii85(const std::string& in, size_t limit, std::string& out);
[[nodiscard]] filterResult decodeLzw(const std::string& in, bool earlyChange, size_t limit,
                                     std::string& out);
[[nodiscard]] filterResult decodeRunLength(const std::string& in, size_t limit, std::string& out);
// Zlib data. A stream that breaks off or goes wrong after some output keeps that output,
// as most readers do; one that yields nothing is corrupt.
[[nodiscard]] filterResult decodeFlate(const std::string& in, size_t limit, std::string& out);
// Undoes a TIFF (2) or PNG (10 to 15) predictor in place; 1 leaves the data as they are.
[[nodiscard]] filterResult undoPredictor(std::string& data, const S_predictorParms& parms);

// Decodes stream data through the chain that a stream dictionary's /Filter and
// /DecodeParms value texts name (either may be null). Indirect values are resolved
// through `resolve`; without it they are unsupported. A /Crypt filter is passed over:
// decryption is the caller's. Each stage's output is bounded by `limit`.
[[nodiscard]] filterResult decodeStreamData(const std::string& data, const std::string* filter,
                                            const std::string* parms, size_t limit,
                                            std::string& out,
                                            const referenceResolver& resolve = referenceResolver());

}  // namespace colvane
