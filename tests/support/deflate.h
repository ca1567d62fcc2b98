// Compressed stream data for fixtures, made with zlib as a /FlateDecode filter expects.
#pragma once

#include <zlib.h>

#include <string>

namespace colvane::test {

// `data` deflated with zlib's defaults; empty when zlib refuses.
inline std::string deflated(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(&out[0]), &size,
                 reinterpret_cast<const Bytef*>(data.data()),
                 static_cast<uLong>(data.size())) != Z_OK)
        return std::string();
    out.resize(size);
    return out;
}

}  // namespace colvane::test
