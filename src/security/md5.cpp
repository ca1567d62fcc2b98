/*
 * Computes an MD5 digest in pieces, with all state in the caller's context. md5Init must come
 * first, then md5Update as often as needed with pieces of any size, then md5Final once. Full
 * 64-byte blocks are mixed into chain by transform, while an incomplete tail waits in block. The
 * bit count serves both as the message length and as the fill level of that tail.
 */
#include "security/md5.h"

#include <cstring>

namespace colvane {

namespace {

// s must lie from 1 to 31, since a shift by 32 is undefined; the values in shifts run from 4 to
// 23.
inline uint32_t rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

const uint32_t sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

const int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Words are read byte by byte, little-endian, so any alignment of the input works.
void transform(uint32_t chain[4], const unsigned char* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // The casts come before the shifts because a byte promotes to signed int, where a shift by
        // 24 could reach the sign bit.
        x[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<uint32_t>(block[4 * i + 2]) << 16 |
               static_cast<uint32_t>(block[4 * i + 3]) << 24;
    }
    uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        const int round = i / 16;
        switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                g = i;
                break;
            case 1:
                f = (d & b) | (~d & c);
                // Each round visits all 16 words once in its own order: here i = 16, 17, 18 picks
                // words 1, 6, 11.
                g = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
                break;
        }
        // The sums wrap modulo 2^32 by design, which unsigned arithmetic guarantees. next must be
        // computed before the four variables move along by one place.
        const uint32_t next = b + rotl(a + f + sine[i] + x[g], shifts[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    chain[0] += a;
    chain[1] += b;
    chain[2] += c;
    chain[3] += d;
}

}  // namespace

void md5Init(md5Context& context) {
    context.bitCount[0] = 0;
    context.bitCount[1] = 0;
    context.chain[0] = 0x67452301;
    context.chain[1] = 0xefcdab89;
    context.chain[2] = 0x98badcfe;
    context.chain[3] = 0x10325476;
    std::memset(context.block, 0, sizeof context.block);
}

void md5Update(md5Context& context, const unsigned char* data, int64_t length) {
    if (data == nullptr || length <= 0) return;
    // Taken before the count is updated, since it tells how many bytes already wait in block.
    // After 70 bytes the count is 560 bits, and 560 >> 3 is 70, which leaves 6.
    size_t used = (context.bitCount[0] >> 3) & 0x3F;
    // Adding in 64 bits carries from the low word into the high one.
    const uint64_t bits = (static_cast<uint64_t>(context.bitCount[1]) << 32 | context.bitCount[0]) +
                          (static_cast<uint64_t>(length) << 3);
    context.bitCount[0] = static_cast<uint32_t>(bits);
    context.bitCount[1] = static_cast<uint32_t>(bits >> 32);
    size_t n = static_cast<size_t>(length);
    if (used > 0) {
        // Tops up the waiting block first. With 60 bytes waiting and 10 new ones, 4 complete the
        // block and 6 go on to the code below.
        const size_t take = 64 - used < n ? 64 - used : n;
        std::memcpy(context.block + used, data, take);
        data += take;
        n -= take;
        used += take;
        if (used < 64) return;
        transform(context.chain, context.block);
    }
    while (n >= 64) {
        transform(context.chain, data);
        data += 64;
        n -= 64;
    }
    // block holds nothing unprocessed at this point, so the tail goes to its start.
    if (n > 0) std::memcpy(context.block, data, n);
}

void md5Final(md5Context& context, unsigned char digest[16]) {
    // The length is saved before padding, because md5Update counts the padding bytes as well.
    unsigned char count[8];
    for (int i = 0; i < 4; ++i) {
        count[i] = static_cast<unsigned char>(context.bitCount[0] >> (8 * i));
        count[4 + i] = static_cast<unsigned char>(context.bitCount[1] >> (8 * i));
    }
    const size_t used = (context.bitCount[0] >> 3) & 0x3F;
    // Fills up to 56 bytes modulo 64, leaving room for the 8 count bytes, and adds at least one
    // byte: 55 waiting bytes take 1, 56 take 64. The result thus never exceeds the padding array.
    const size_t padLength = used < 56 ? 56 - used : 120 - used;
    unsigned char padding[64] = {0x80};
    md5Update(context, padding, static_cast<int64_t>(padLength));
    // These 8 bytes complete a block exactly, so the last transform runs inside this call and
    // chain is final.
    md5Update(context, count, 8);
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<unsigned char>(context.chain[i] >> (8 * k));
    }
    // The cleared context must go through md5Init before it is used again.
    std::memset(&context, 0, sizeof context);
}

}  // namespace colvane
