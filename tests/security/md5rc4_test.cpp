/*
 * Checks MD5 and RC4 against known vectors and against themselves under different call patterns.
 * The MD5 tests send a message through one context in chosen pieces and compare digests as hex
 * text, since the cut points must not affect the result. The RC4 tests rest on the key state
 * moving forward with each crypt call: a second call goes on in the keystream, and setting the key
 * again starts it over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "security/md5.h"
#include "security/rc4.h"

namespace colvane {
namespace {

std::string hex(const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// The pointer borrows the string's storage. For a temporary, as in bytes("abc"), it is valid only
// until the full expression ends, so do not keep it in a variable.
const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Hashes `message` in pieces of the given sizes (cycled), then the rest.
std::string md5Pieces(const std::string& message, const std::vector<size_t>& pieces) {
    md5Context context;
    md5Init(context);
    size_t at = 0;
    // An empty message skips the loop, so its digest comes from init and final alone. A list
    // holding only zeros would never advance `at`.
    for (size_t k = 0; at < message.size(); ++k) {
        size_t n = pieces.empty() ? message.size() : pieces[k % pieces.size()];
        // Clips the last piece: 80 bytes cut by {55, 2} go in as 55, 2 and 23.
        if (n > message.size() - at) n = message.size() - at;
        md5Update(context, bytes(message) + at, static_cast<int64_t>(n));
        at += n;
    }
    unsigned char digest[16];
    md5Final(context, digest);
    return hex(digest, 16);
}

TEST(Md5, Rfc1321TestSuite) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // MD5 works on 64-byte blocks. Only the 80-byte message exceeds one, so there {63, 1} fills a
    // block over two calls, {64} fills it in one and {65} spills a byte into the next.
    const std::vector<std::vector<size_t>> splits = {{}, {1}, {3, 7}, {63, 1}, {64}, {65}, {55, 2}};
    for (const auto& c : cases) {
        for (const auto& split : splits)
            EXPECT_EQ(md5Pieces(c.message, split), c.digest) << c.message << " / " << split.size();
    }
}

TEST(Md5, PaddingBoundariesAndUnalignedInput) {
    // Lengths around the 56-byte padding edge, hashed whole and byte by byte, from an
    // unaligned start.
    std::string storage(300, '\0');
    for (size_t i = 0; i < storage.size(); ++i) storage[i] = static_cast<char>(i * 7 + 3);
    // Padding takes a 0x80 byte and an 8-byte length, so 55 bytes still fit one block (55 + 1 + 8
    // = 64) and 56 need another. 119 and 120 are the same edge one block later.
    for (size_t n : {55u, 56u, 57u, 63u, 64u, 119u, 120u, 200u}) {
        std::string message = storage.substr(1, n);
        EXPECT_EQ(md5Pieces(message, {}), md5Pieces(message, {1})) << n;
    }
}

TEST(Md5, NonPositiveLengthChangesNothing) {
    md5Context a;
    md5Context b;
    md5Init(a);
    md5Init(b);
    md5Update(a, bytes("abc"), 3);
    md5Update(b, bytes("abc"), 3);
    md5Update(a, bytes("xyz"), 0);
    md5Update(a, bytes("xyz"), -5);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

std::string rc4Hex(const std::string& key, const std::string& plain) {
    rc4Key state;
    rc4SetKey(bytes(key), key.size(), state);
    std::string buffer = plain;
    rc4Crypt(reinterpret_cast<unsigned char*>(&buffer[0]), buffer.size(), state);
    return hex(bytes(buffer), buffer.size());
}

TEST(Rc4, KnownVectors) {
    struct Case {
        std::string key;
        std::string plain;
        const char* cipher;
    };
    // RC4 XORs a keystream into the data: 'P' (0x50) with keystream byte 0xeb gives 0xbb. Zero
    // plaintext therefore shows the keystream itself.
    const Case cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
        {"\x01\x02\x03\x04\x05", std::string(16, '\0'), "b2396305f03dc027ccc3524a0a1118a8"},
        {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", std::string(16, '\0'),
         "9ac7cc9a609d1ef7b2932899cde41b97"},
    };
    for (const auto& c : cases) EXPECT_EQ(rc4Hex(c.key, c.plain), c.cipher) << c.key;
}

TEST(Rc4, RoundTripAndContinuedKeystream) {
    const std::string plain = "The quick brown fox jumps over the lazy dog, twice over.";
    for (const std::string& key : {std::string("\x11\x22\x33\x44\x55"), std::string(16, '\x9c')}) {
        std::string buffer = plain;
        auto* p = reinterpret_cast<unsigned char*>(&buffer[0]);
        rc4Key state;
        rc4SetKey(bytes(key), key.size(), state);
        rc4Crypt(p, buffer.size(), state);
        EXPECT_NE(buffer, plain);
        // The first pass used up 56 keystream bytes; without setting the key again the second
        // would XOR with later ones and not restore the text.
        rc4SetKey(bytes(key), key.size(), state);
        rc4Crypt(p, buffer.size(), state);
        EXPECT_EQ(buffer, plain);

        // Two calls on one state equal one call over the concatenation.
        std::string whole = plain;
        rc4SetKey(bytes(key), key.size(), state);
        rc4Crypt(reinterpret_cast<unsigned char*>(&whole[0]), whole.size(), state);
        std::string split = plain;
        rc4SetKey(bytes(key), key.size(), state);
        rc4Crypt(reinterpret_cast<unsigned char*>(&split[0]), 13, state);
        rc4Crypt(reinterpret_cast<unsigned char*>(&split[13]), split.size() - 13, state);
        EXPECT_EQ(split, whole);
    }
}

}  // namespace
}  // namespace colvane
