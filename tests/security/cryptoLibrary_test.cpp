// The wrapper over the cryptographic library against published test vectors (FIPS
// 197, SP 800-38A, FIPS 180), and the framing of AES strings and streams.
#include "security/cryptoLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/securitySupport.h"

namespace colvane::test {
namespace {

// Turns pairs of hexadecimal digits into bytes: "69c4" gives 0x69 and 0xc4. The bound i + 1 <
// size() leaves out an odd last digit and also holds for an empty string, where size() - 1 would
// wrap. std::stoi throws on a pair it cannot convert, which fails the test.
std::string bytesOf(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Gives the string's own storage as unsigned bytes without copying, so the cipher calls can change
// the string in place. The pointer is good only until the string is resized or destroyed.
unsigned char* u(std::string& s) { return reinterpret_cast<unsigned char*>(&s[0]); }
// Chosen for const strings such as keys and IVs, which the calls can then read but not change.
const unsigned char* u(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Encrypts one block in place and decrypts it again, with a 16-byte and a 32-byte key. The last
// argument of aesEcbRaw chooses the direction: false encrypts, true decrypts.
TEST(CryptoLibrary, AesBlockVectors) {
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string key = bytesOf(c.key);
        std::string block = bytesOf(c.plain);
        ASSERT_TRUE(aesEcbRaw(u(key), key.size(), u(block), block.size(), false));
        EXPECT_EQ(hexOf(block), c.cipher);
        // The block now holds the ciphertext just checked, so decrypting it must bring the
        // plaintext back.
        ASSERT_TRUE(aesEcbRaw(u(key), key.size(), u(block), block.size(), true));
        EXPECT_EQ(hexOf(block), c.plain);
    }
    // Fifteen bytes are not a whole block, and the raw call adds no padding, so it must refuse
    // them.
    std::string odd(15, 'x');
    const std::string key = bytesOf(cases[0].key);
    EXPECT_FALSE(aesEcbRaw(u(key), key.size(), u(odd), odd.size(), false));
    // With no data to process the length is a multiple of 16, which leaves the 15-byte key as the
    // reason to refuse.
    EXPECT_FALSE(aesEcbRaw(u(key), 15, u(odd), 0, false));
}

TEST(CryptoLibrary, AesCbcVectors) {
    const struct {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"},
    };
    const std::string iv = bytesOf("000102030405060708090a0b0c0d0e0f");
    // Two blocks, so the second ciphertext block also depends on the chaining from the first.
    const std::string plain =
        bytesOf("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string key = bytesOf(c.key);
        std::string data = plain;
        ASSERT_TRUE(aesCbcRaw(u(key), key.size(), u(iv), u(data), data.size(), false));
        EXPECT_EQ(hexOf(data), c.cipher);
        // Framed as strings and streams are: the IV, then the blocks, then padding.
        std::string framed = plain;
        ASSERT_TRUE(aesEncryptCbc(u(key), key.size(), u(iv), framed));
        // IV, data and padding: 32 bytes of data already fill their blocks, so the padding takes a
        // whole block more.
        ASSERT_EQ(framed.size(), 16 + 32 + 16u);
        // The vector covers the first 48 bytes, IV and two blocks; the encrypted padding block
        // after them is not part of it.
        EXPECT_EQ(hexOf(framed.substr(0, 48)), hexOf(iv) + c.cipher);
        // Starts at a value other than the expected one, so the comparison below shows that the
        // call has set it.
        aesFraming framing = aesFraming::partial;
        ASSERT_TRUE(aesDecryptCbc(u(key), key.size(), framed, framing));
        EXPECT_EQ(framing, aesFraming::clean);
        EXPECT_EQ(framed, plain);
    }
}

TEST(CryptoLibrary, Sha2Vectors) {
    const std::string abc = "abc";
    const struct {
        int bits;
        const char* digest;
    } cases[] = {
        {256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {384,
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baec"
         "a134c825a7"},
        {512,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c"
         "23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& c : cases) {
        // Room for the longest digest, 512 / 8 = 64 bytes; the shorter ones fill the first bits /
        // 8 bytes.
        unsigned char digest[64];
        ASSERT_TRUE(sha2Digest(c.bits, u(abc), abc.size(), digest));
        EXPECT_EQ(hexOf(std::string(reinterpret_cast<char*>(digest), c.bits / 8)), c.digest);
    }
    unsigned char digest[64];
    // A digest size other than the three above is refused.
    EXPECT_FALSE(sha2Digest(224, u(abc), abc.size(), digest));
    // A null pointer is accepted when the length is zero and gives the digest of the empty
    // message.
    ASSERT_TRUE(sha2Digest(256, nullptr, 0, digest));
    EXPECT_EQ(hexOf(std::string(reinterpret_cast<char*>(digest), 32)),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The digest of pieces is that of their bytes joined, wherever they are cut: within a
// block, on its edge, around empty pieces, and for no pieces at all.
TEST(CryptoLibrary, Sha256PiecesJoin) {
    std::string bytes;
    // The values step by 7 modulo 256, so the first four 64-byte blocks all differ and a lost or
    // swapped block would change the digest.
    for (int k = 0; k < 300; ++k) bytes += static_cast<char>(k * 7 + 3);
    const struct {
        const char* name;
        std::vector<size_t> cuts;  // lengths of the pieces, the rest in a last one
    } cases[] = {
        {"whole", {}},
        {"within a block", {5, 17}},
        {"on block edges", {64, 64, 64}},
        {"one byte each side of an edge", {63, 2}},
        {"empty pieces", {0, 10, 0, 0, 120}},
        {"all but the last byte", {299}},
    };
    for (const auto& c : cases) {
        // The pieces point into bytes and copy nothing. The cuts of a case must not add up to more
        // than 300, or the length of the last piece would wrap. With {63, 2} the second piece
        // covers offsets 63 and 64, and the last one holds the other 235 bytes.
        std::vector<S_bytePiece> pieces;
        size_t at = 0;
        for (size_t n : c.cuts) {
            pieces.push_back({bytes.data() + at, n});
            at += n;
        }
        pieces.push_back({bytes.data() + at, bytes.size() - at});
        unsigned char joined[32];
        unsigned char cut[32];
        ASSERT_TRUE(sha2Digest(256, u(bytes), bytes.size(), joined));
        ASSERT_TRUE(sha256Pieces(pieces.data(), pieces.size(), cut)) << c.name;
        EXPECT_EQ(hexOf(std::string(reinterpret_cast<char*>(cut), 32)),
                  hexOf(std::string(reinterpret_cast<char*>(joined), 32)))
            << c.name;
    }
    unsigned char none[32];
    ASSERT_TRUE(sha256Pieces(nullptr, 0, none));
    EXPECT_EQ(hexOf(std::string(reinterpret_cast<char*>(none), 32)),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Whatever the data's length or padding, every whole block is kept and nothing is
// read past the end.
TEST(CryptoLibrary, AesFramingFaults) {
    const std::string key = bytesOf("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string iv = bytesOf("000102030405060708090a0b0c0d0e0f");
    std::string sealed = "seventeen bytes!!";
    // Seventeen bytes need two blocks, 15 bytes of them padding, and the IV goes in front: 16 + 32
    // = 48.
    ASSERT_TRUE(aesEncryptCbc(u(key), key.size(), u(iv), sealed));
    ASSERT_EQ(sealed.size(), 48u);

    // A block's worth of padding after data of whole blocks.
    std::string exact(16, 'a');
    ASSERT_TRUE(aesEncryptCbc(u(key), key.size(), u(iv), exact));
    EXPECT_EQ(exact.size(), 48u);

    // Unpadded whole blocks: the last byte is not a valid padding length.
    std::string unpadded = std::string(15, 'b') + '\0';
    // The raw call pads nothing, so the last plain byte stays 0, and a padding length must lie
    // between 1 and 16.
    ASSERT_TRUE(aesCbcRaw(u(key), key.size(), u(iv), u(unpadded), 16, false));
    // The raw call does not store the IV either, and aesDecryptCbc expects it in front of the
    // blocks.
    unpadded = iv + unpadded;

    const struct {
        const char* what;
        std::string data;
        aesFraming framing;
        // What must remain: 45 bytes less the IV are 29, one whole block and 13 bytes over, so 16
        // characters survive. With 20 bytes only 4 follow the IV and nothing is left.
        std::string plain;
    } cases[] = {
        {"padded", sealed, aesFraming::clean, "seventeen bytes!!"},
        {"a whole padding block", exact, aesFraming::clean, std::string(16, 'a')},
        {"cut by three bytes", sealed.substr(0, 45), aesFraming::partial, "seventeen bytes!"},
        {"no valid padding", unpadded, aesFraming::badPadding, std::string(15, 'b') + '\0'},
        {"the IV alone", iv, aesFraming::clean, ""},
        {"shorter than the IV", iv.substr(0, 10), aesFraming::partial, ""},
        {"the IV and a part block", sealed.substr(0, 20), aesFraming::partial, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data = c.data;
        aesFraming framing = aesFraming::clean;
        // The call succeeds for damaged data too; the fault is told through framing alone.
        ASSERT_TRUE(aesDecryptCbc(u(key), key.size(), data, framing));
        EXPECT_EQ(framing, c.framing);
        EXPECT_EQ(data, c.plain);
    }
}

// Both buffers start as zeros, so a call that reports success without filling them leaves them
// equal and fails here. Two real draws of 32 bytes agree by chance once in 2^256.
TEST(CryptoLibrary, RandomBytesDiffer) {
    unsigned char a[32] = {0};
    unsigned char b[32] = {0};
    ASSERT_TRUE(strongRandomBytes(a, sizeof a));
    ASSERT_TRUE(strongRandomBytes(b, sizeof b));
    EXPECT_NE(std::string(reinterpret_cast<char*>(a), 32),
              std::string(reinterpret_cast<char*>(b), 32));
}

}  // namespace
}  // namespace colvane::test
