// MD5 message digest (RFC 1321) over caller-owned state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace colvane {

struct md5Context {
    uint32_t bitCount[2];  // low word first
    uint32_t chain[4];
    unsigned char block[64];
};

void md5Init(md5Context& context);
void md5Update(md5Context& context, const unsigned char* data, int64_t length);
void md5Final(md5Context& context, unsigned char digest[16]);

}  // namespace colvane
