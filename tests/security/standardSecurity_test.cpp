// The key algorithms on their own: padding, object keys, and the steps where key
// lengths under 16 bytes matter.
#include "security/standardSecurity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "security/md5.h"
#include "security/rc4.h"

namespace colvane {
namespace {

// Rebuilds the padded passwords, object keys, encryption keys and password entries from plain MD5
// and RC4 steps and compares them with what the library returns. md5Of and rc4Of take and return
// strings, so a test can write an algorithm as nested calls on slices such as substr(0, 7). The
// expected values also lean on padPassword, which the first test checks against the padding block.
// The last test instead feeds entries made by the library back into checkUserPassword.
std::string md5Of(const std::string& bytes) {
    md5Context c;
    md5Init(c);
    md5Update(c, reinterpret_cast<const unsigned char*>(bytes.data()),
              static_cast<int64_t>(bytes.size()));
    unsigned char d[16];
    md5Final(c, d);
    return std::string(reinterpret_cast<char*>(d), 16);
}

std::string rc4Of(const std::string& key, std::string bytes) {
    rc4Key state;
    // The size of the slice is the RC4 key length, so a key cut to 5 or 7 bytes really runs as a
    // short key.
    rc4SetKey(reinterpret_cast<const unsigned char*>(key.data()), key.size(), state);
    rc4Crypt(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size(), state);
    return bytes;
}

// Built with an explicit length because the block is raw bytes, in which a zero would end a C
// string.
const std::string padding(reinterpret_cast<const char*>(passwordPadding), passwordBlockLength);

std::string asString(const passwordBlock& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST(StandardSecurity, PasswordsArePaddedOrCut) {
    EXPECT_EQ(asString(padPassword("")), padding);
    // The filler is taken from the start of the block, not from the offset where the password
    // ends: 3 + 29 = 32 bytes.
    EXPECT_EQ(asString(padPassword("abc")), "abc" + padding.substr(0, 29));
    const std::string forty(40, 'p');
    EXPECT_EQ(asString(padPassword(forty)), forty.substr(0, 32));
}

TEST(StandardSecurity, ObjectKeyIsTheDigestOfKeyNumberAndGeneration) {
    keyBytes fileKey;
    for (size_t i = 0; i < fileKey.size(); ++i) fileKey[i] = static_cast<unsigned char>(0xa0 + i);
    // The object key is 5 bytes longer than the file key but stops at the 16 of a digest: 5 gives
    // 10, 7 gives 12, and both 11 and 16 give 16.
    for (size_t n : {5u, 7u, 11u, 16u}) {
        keyBytes objectKey{};
        const size_t length = computeObjectKey(fileKey, n, 0x123456, 0x0789, objectKey);
        EXPECT_EQ(length, std::min<size_t>(n + 5, 16));
        // Low-order bytes come first: three of the number (0x123456 gives 56 34 12), then two of
        // the generation (0x0789 gives 89 07).
        const std::string material =
            std::string(reinterpret_cast<const char*>(fileKey.data()), n) + "\x56\x34\x12\x89\x07";
        EXPECT_EQ(std::string(reinterpret_cast<char*>(objectKey.data()), length),
                  md5Of(material).substr(0, length))
            << n;
    }
}

TEST(StandardSecurity, EncryptionKeyRoundsOfRevision3HashTheKeyBytes) {
    S_standardParameters p;
    p.revision = 3;
    p.keyLength = 7;
    p.permissions = -8;
    p.ownerEntry = std::string(32, 'O');
    p.firstFileId = "0123456789abcdef";
    // The permissions enter as 32 bits, low byte first: -8 is 0xfffffff8, hence f8 ff ff ff.
    std::string digest = md5Of(asString(padPassword("pw")) + p.ownerEntry +
                               std::string("\xf8\xff\xff\xff", 4) + p.firstFileId);
    // A 7-byte key is needed to tell the rules apart: with 16 bytes, hashing the key and hashing
    // the whole digest would give the same result.
    for (int i = 0; i < 50; ++i) digest = md5Of(digest.substr(0, 7));
    const keyBytes key = computeEncryptionKey(p, "pw");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.data()), 7), digest.substr(0, 7));
}

TEST(StandardSecurity, OwnerEntryRoundsOfRevision3HashTheKeyBytes) {
    // As other readers compute it: each round hashes the key's 7 bytes, not all 16.
    std::string digest = md5Of(asString(padPassword("owner")));
    for (int i = 0; i < 50; ++i) digest = md5Of(digest.substr(0, 7));
    const std::string key = digest.substr(0, 7);
    std::string expected = rc4Of(key, asString(padPassword("user")));
    // The pass with the plain key is already done above, so these 19 make 20 in all. Each one
    // encrypts the previous result under the key with every byte XORed with the pass number.
    for (int pass = 1; pass <= 19; ++pass) {
        std::string k = key;
        for (char& c : k) c = static_cast<char>(c ^ pass);
        expected = rc4Of(k, expected);
    }
    EXPECT_EQ(computeOwnerEntry(3, 7, "owner", "user"), expected);
    // Revision 2: one digest, a 5-byte key, one pass; the user password stands in
    // for a missing owner password.
    EXPECT_EQ(
        computeOwnerEntry(2, 16, "", "user"),
        rc4Of(md5Of(asString(padPassword("user"))).substr(0, 5), asString(padPassword("user"))));
}

TEST(StandardSecurity, UserPasswordCheckNeedsAKnownRevisionAndAFullEntry) {
    S_standardParameters p;
    p.revision = 3;
    p.keyLength = 16;
    p.permissions = -4;
    p.ownerEntry = computeOwnerEntry(3, 16, "o", "u");
    p.firstFileId = "id";
    // The order matters: the key is derived from the owner entry and the file ID, and the user
    // entry from that key.
    const keyBytes key = computeEncryptionKey(p, "u");
    p.userEntry = computeUserEntryR3(key, 16, p.firstFileId);
    ASSERT_EQ(p.userEntry.size(), 32u);
    // For revision 3 the computed part is 16 bytes long; the rest of the entry is filler, here the
    // tail of the padding block.
    EXPECT_EQ(p.userEntry.substr(16), padding.substr(16));
    keyBytes found{};
    EXPECT_TRUE(checkUserPassword(p, "u", found));
    EXPECT_EQ(found, key);
    EXPECT_FALSE(checkUserPassword(p, "v", found));
    EXPECT_EQ(found, key);  // unchanged by a refused password

    S_standardParameters shortEntry = p;
    // Revision 3 compares the first 16 bytes, so 15 are refused and 16 without the filler are
    // enough.
    shortEntry.userEntry.resize(15);
    EXPECT_FALSE(checkUserPassword(shortEntry, "u", found));
    shortEntry.userEntry = p.userEntry.substr(0, 16);
    EXPECT_TRUE(checkUserPassword(shortEntry, "u", found));
    // The entry and password still match here, so the revision alone causes the refusal.
    for (int32_t revision : {0, 1, 5, 6}) {
        S_standardParameters other = p;
        other.revision = revision;
        EXPECT_FALSE(checkUserPassword(other, "u", found)) << revision;
    }

    // The owner entry stays the one made for revision 3. It is just input to the key digest, so
    // key and user entry still agree.
    p.revision = 2;
    p.keyLength = 5;
    const keyBytes key2 = computeEncryptionKey(p, "");
    p.userEntry = computeUserEntryR2(key2, 5);
    EXPECT_EQ(p.userEntry,
              rc4Of(std::string(reinterpret_cast<const char*>(key2.data()), 5), padding));
    EXPECT_TRUE(checkUserPassword(p, "", found));
    // Revision 2 has no filler: all 32 bytes are computed, and one missing byte refuses the
    // password.
    p.userEntry.resize(31);
    EXPECT_FALSE(checkUserPassword(p, "", found));
}

}  // namespace
}  // namespace colvane
