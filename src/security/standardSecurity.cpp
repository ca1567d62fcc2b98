/*
 * Derives the document and object keys of PDF standard security and computes and checks the
 * password entries of the encryption dictionary. Revisions 2 to 4 pad the password, hash it with
 * MD5 and encrypt with RC4; revisions 5 and 6 hash it with salts and unwrap a stored AES-256
 * document key. Both check functions branch on the revision and hand out the document key only
 * when the password is accepted. An owner password of revisions 2 to 4 is checked by recovering
 * the user password from /O and passing that to the user check. The functions share only constant
 * tables.
 */
#include "security/standardSecurity.h"

#include <algorithm>
#include <cstring>

#include "security/cryptoLibrary.h"
#include "security/md5.h"
#include "security/rc4.h"

namespace colvane {

// Fills up short passwords in padPassword, and is also the known text behind /U: revision 2
// encrypts it whole, revision 3 hashes it with the file ID. Changing a byte would change the keys
// and entries of revisions 2 to 4.
const unsigned char passwordPadding[passwordBlockLength] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

// Revision 3 strengthens both key derivations with 50 more MD5 rounds.
constexpr int extraDigestRounds = 50;
// ... and both password entries with 19 more RC4 passes under derived keys.
constexpr int extraCipherPasses = 19;

using digestBytes = std::array<unsigned char, 16>;

void update(md5Context& context, const unsigned char* bytes, size_t count) {
    md5Update(context, bytes, static_cast<int64_t>(count));
}

void update(md5Context& context, const std::string& bytes) {
    update(context, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Keeps a key length taken from a file within the limits, since callers use the result to read
// that many bytes from a digest or key buffer.
size_t boundedKeyLength(size_t keyLength) {
    return std::clamp(keyLength, minKeyLength, maxKeyLength);
}

// The 19 passes of revision 3 after the first one: key bytes XOR-ed with the pass number.
void rc4ExtraPasses(unsigned char* buffer, size_t count, const unsigned char* key,
                    size_t keyLength) {
    // The pass number is XOR-ed into the original key each time, not into the previous pass's key:
    // a key byte 0x0F becomes 0x0E in pass 1, 0x0D in pass 2 and 0x0C in pass 3. The caller bounds
    // keyLength to what passKey can hold.
    keyBytes passKey{};
    for (int pass = 1; pass <= extraCipherPasses; ++pass) {
        for (size_t i = 0; i < keyLength; ++i)
            passKey[i] = static_cast<unsigned char>(key[i] ^ pass);
        rc4Once(buffer, count, passKey.data(), keyLength);
    }
    wipeBytes(passKey.data(), passKey.size());
}

// The first 16 bytes of /U for revision 3 (steps of Algorithm 3.5 before the filler).
digestBytes userEntryCheckBytesR3(const keyBytes& fileKey, size_t keyLength,
                                  const std::string& firstFileId) {
    // The password is not hashed here; it takes part only through fileKey. The 16-byte digest of
    // padding and file ID is encrypted in place, first under the key itself, then in the extra
    // passes.
    md5Context context;
    md5Init(context);
    update(context, passwordPadding, passwordBlockLength);
    update(context, firstFileId);
    digestBytes digest;
    md5Final(context, digest.data());
    rc4Once(digest.data(), digest.size(), fileKey.data(), keyLength);
    rc4ExtraPasses(digest.data(), digest.size(), fileKey.data(), keyLength);
    return digest;
}

}  // namespace

// Always gives a full block: a 3-byte password is followed by the first 29 padding bytes, an empty
// one gives the padding alone, and one of 32 bytes or more is cut to 32 and gets none. A block
// that is already padded therefore comes through unchanged, which checkOwnerPassword relies on.
passwordBlock padPassword(const std::string& password) {
    passwordBlock block;
    const size_t n = std::min(password.size(), passwordBlockLength);
    if (n > 0) std::memcpy(block.data(), password.data(), n);
    std::memcpy(block.data() + n, passwordPadding, passwordBlockLength - n);
    return block;
}

size_t computeObjectKey(const keyBytes& fileKey, size_t keyLength, int32_t number,
                        int32_t generation, keyBytes& objectKey, bool aesSalt) {
    // The key is the MD5 of the document key, the low three bytes of the object number and the low
    // two of the generation, lowest byte first: object 300 (0x12C) adds 2C 01 00.
    const size_t n = boundedKeyLength(keyLength);
    const uint32_t num = static_cast<uint32_t>(number);
    const uint32_t gen = static_cast<uint32_t>(generation);
    const unsigned char suffix[5] = {
        static_cast<unsigned char>(num), static_cast<unsigned char>(num >> 8),
        static_cast<unsigned char>(num >> 16), static_cast<unsigned char>(gen),
        static_cast<unsigned char>(gen >> 8)};
    md5Context context;
    md5Init(context);
    update(context, fileKey.data(), n);
    update(context, suffix, sizeof suffix);
    static const unsigned char salt[4] = {0x73, 0x41, 0x6C, 0x54};  // "sAlT"
    // The salt must come after the number and generation. It gives an object a different key for
    // AES than for RC4, so the flag has to match the cipher that the key is used with.
    if (aesSalt) update(context, salt, sizeof salt);
    digestBytes digest;
    md5Final(context, digest.data());
    std::memcpy(objectKey.data(), digest.data(), digest.size());
    wipeBytes(digest.data(), digest.size());
    // The whole digest is copied out, but only the returned length counts as key: a 5-byte
    // document key gives 10 bytes, and one of 11 bytes or more gives 16.
    return std::min(n + 5, maxKeyLength);
}

keyBytes computeEncryptionKey(const S_standardParameters& parameters, const std::string& password) {
    const size_t n = boundedKeyLength(parameters.keyLength);
    passwordBlock block = padPassword(password);
    // Unsigned, so that the shifts are well defined for the usual negative values: -4 is hashed as
    // FC FF FF FF.
    const uint32_t p = static_cast<uint32_t>(parameters.permissions);
    const unsigned char permissionBytes[4] = {
        static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8),
        static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 24)};
    md5Context context;
    md5Init(context);
    // The order of the hashed parts is fixed by the format: padded password, /O, permissions, file
    // ID. /O must therefore be computed before the document key, and a change to any of them gives
    // another key.
    update(context, block.data(), block.size());
    update(context, parameters.ownerEntry);
    update(context, permissionBytes, sizeof permissionBytes);
    update(context, parameters.firstFileId);
    static const unsigned char clearMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Added only when metadata stay clear, so a wrongly read flag gives a different key and the
    // right password would be refused.
    if (parameters.revision >= 4 && !parameters.encryptMetadata)
        update(context, clearMetadata, sizeof clearMetadata);
    keyBytes key{};
    md5Final(context, key.data());
    if (parameters.revision >= 3) {
        // Only the key's own n bytes go into each round, so that a 40-bit key of
        // revision 3 comes out as other readers compute it.
        for (int round = 0; round < extraDigestRounds; ++round) {
            md5Init(context);
            update(context, key.data(), n);
            md5Final(context, key.data());
        }
    }
    // The block holds the password and the context has absorbed it, so both are cleared before
    // returning.
    wipeBytes(block.data(), block.size());
    wipeBytes(&context, sizeof context);
    return key;
}

namespace {

// Steps 1 to 4 of Algorithm 3.3: the RC4 key that the owner password gives; returns its length.
size_t ownerKeyDigest(int32_t revision, size_t keyLength, const std::string& ownerPassword,
                      digestBytes& digest) {
    // Revision 2 ignores the given key length and takes the minimum. The digest is filled whole in
    // either case, but callers must use only its first n bytes.
    const size_t n = revision >= 3 ? boundedKeyLength(keyLength) : minKeyLength;
    passwordBlock ownerBlock = padPassword(ownerPassword);
    md5Context context;
    md5Init(context);
    update(context, ownerBlock.data(), ownerBlock.size());
    md5Final(context, digest.data());
    if (revision >= 3) {
        // As for the document key, each round hashes only the key's n bytes: readers
        // compute it so, and would not recognise the owner password otherwise.
        for (int round = 0; round < extraDigestRounds; ++round) {
            md5Init(context);
            update(context, digest.data(), n);
            md5Final(context, digest.data());
        }
    }
    wipeBytes(ownerBlock.data(), ownerBlock.size());
    wipeBytes(&context, sizeof context);
    return n;
}

}  // namespace

// /O is the padded user password encrypted under a key made from the owner password, which lets
// checkOwnerPassword get the user password back. Without an owner password the user password takes
// its place, so /O is still filled.
std::string computeOwnerEntry(int32_t revision, size_t keyLength, const std::string& ownerPassword,
                              const std::string& userPassword) {
    digestBytes digest;
    const size_t n = ownerKeyDigest(revision, keyLength,
                                    ownerPassword.empty() ? userPassword : ownerPassword, digest);
    passwordBlock entry = padPassword(userPassword);
    rc4Once(entry.data(), entry.size(), digest.data(), n);
    if (revision >= 3) rc4ExtraPasses(entry.data(), entry.size(), digest.data(), n);
    std::string result(reinterpret_cast<const char*>(entry.data()), entry.size());
    wipeBytes(digest.data(), digest.size());
    wipeBytes(entry.data(), entry.size());
    return result;
}

// Encrypts the bare padding under the document key. The password shows only through that key, and
// checkUserPassword compares the entire block.
std::string computeUserEntryR2(const keyBytes& fileKey, size_t keyLength) {
    passwordBlock entry;
    std::memcpy(entry.data(), passwordPadding, passwordBlockLength);
    rc4Once(entry.data(), entry.size(), fileKey.data(), boundedKeyLength(keyLength));
    return std::string(reinterpret_cast<const char*>(entry.data()), entry.size());
}

std::string computeUserEntryR3(const keyBytes& fileKey, size_t keyLength,
                               const std::string& firstFileId) {
    // Bounded here because the helper uses the length as given.
    digestBytes check = userEntryCheckBytesR3(fileKey, boundedKeyLength(keyLength), firstFileId);
    std::string entry(reinterpret_cast<const char*>(check.data()), check.size());
    // Filler that brings the entry to its full length. checkUserPassword compares only the first
    // userEntryCheckedR3 bytes, so files with another filler are accepted too.
    entry.append(reinterpret_cast<const char*>(passwordPadding) + userEntryCheckedR3,
                 passwordBlockLength - userEntryCheckedR3);
    return entry;
}

namespace {

// Wrapping and unwrapping the document key must use the same IV. The 32-byte key is exactly two
// AES blocks, so no padding is involved.
const unsigned char zeroIv[aesBlockLength] = {0};

bool checkUserPasswordR6(const S_standardParameters& p, const std::string& password,
                         keyBytes& fileKey) {
    // Checked first because the fixed offsets below need it: /U holds the hash in bytes 0 to 31,
    // the validation salt from 32 and the key salt from 40.
    if (p.userEntry.size() < hashEntryLength || p.userKey.size() < aes256KeyLength) return false;
    unsigned char hash[32];
    if (!computeHashR6(p.revision, password, p.userEntry.substr(32, saltLength), "", hash))
        return false;
    bool accepted = std::memcmp(hash, p.userEntry.data(), 32) == 0;
    if (accepted) {
        // The key salt's hash unwraps /UE into the document key.
        keyBytes key{};
        std::memcpy(key.data(), p.userKey.data(), aes256KeyLength);
        accepted =
            computeHashR6(p.revision, password, p.userEntry.substr(40, saltLength), "", hash) &&
            aesCbcRaw(hash, 32, zeroIv, key.data(), aes256KeyLength, true);
        // Assigned only after unwrapping worked, so a refused password or a failing cipher leaves
        // the caller's key as it was.
        if (accepted) fileKey = key;
        wipeBytes(key.data(), key.size());
    }
    wipeBytes(hash, sizeof hash);
    return accepted;
}

// The entry pair (/U and /UE, or /O and /OE) of a password: hash and salts, then the
// document key wrapped under the key salt's hash.
bool entriesR6(int32_t revision, const std::string& password, const keyBytes& fileKey,
               const std::string& salts, const std::string& userEntry, std::string& entry,
               std::string& wrapped) {
    // The salts come as one string, validation salt first and key salt second. They are stored in
    // that order behind the hash, where the check functions look for them.
    if (salts.size() < 2 * saltLength) return false;
    unsigned char hash[32];
    if (!computeHashR6(revision, password, salts.substr(0, saltLength), userEntry, hash))
        return false;
    entry.assign(reinterpret_cast<const char*>(hash), 32);
    entry += salts.substr(0, 2 * saltLength);
    // Reuses the hash buffer, whose first value is already copied into the entry. The key salt
    // gives a second, different hash, which only wraps the document key and is not stored.
    bool ok =
        computeHashR6(revision, password, salts.substr(saltLength, saltLength), userEntry, hash);
    unsigned char key[aes256KeyLength];
    std::memcpy(key, fileKey.data(), aes256KeyLength);
    ok = ok && aesCbcRaw(hash, 32, zeroIv, key, sizeof key, false);
    wrapped.assign(reinterpret_cast<const char*>(key), sizeof key);
    wipeBytes(key, sizeof key);
    wipeBytes(hash, sizeof hash);
    return ok;
}

}  // namespace

// Revision 5 stops after one SHA-256 over password, salt and user entry; revision 6 goes on with
// the rounds below. The user entry is empty for a user password and the start of /U for an owner
// password, so writer and checker must pass the same one.
bool computeHashR6(int32_t revision, const std::string& password, const std::string& salt,
                   const std::string& userEntry, unsigned char hash[32]) {
    const std::string pw = password.substr(0, maxPasswordBytesR6);
    const std::string first = pw + salt + userEntry;
    // Room for a SHA-512 digest, the longest that a round can leave here.
    unsigned char k[64];
    if (!sha2Digest(256, reinterpret_cast<const unsigned char*>(first.data()), first.size(), k))
        return false;
    size_t kLength = 32;
    if (revision == 6) {
        std::string block;
        std::string e;
        for (int round = 0;; ++round) {
            block = pw + std::string(reinterpret_cast<const char*>(k), kLength) + userEntry;
            e.clear();
            e.reserve(block.size() * 64);
            // Sixty-four copies make the length a multiple of the AES block whatever the password:
            // "ab" with a 32-byte k gives 34 bytes, then 2176, which is 136 blocks. The cipher can
            // thus run without padding, with the first 16 bytes of k as key and the next 16 as IV.
            for (int i = 0; i < 64; ++i) e += block;
            if (!aesCbcRaw(k, 16, k + 16, reinterpret_cast<unsigned char*>(&e[0]), e.size(), false))
                return false;
            // The first 16 bytes, as a number, modulo 3 choose the next hash.
            unsigned sum = 0;
            // Adding the bytes is enough because 256 leaves remainder 1 when divided by 3, so each
            // byte counts the same at any position: bytes 01 02 are 258, and both 258 and 1 + 2
            // are divisible by 3.
            for (size_t i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[i]);
            const int bits = sum % 3 == 0 ? 256 : (sum % 3 == 1 ? 384 : 512);
            // The next round's block takes all of the new digest, so it grows or shrinks with the
            // hash chosen: 32, 48 or 64 bytes.
            kLength = static_cast<size_t>(bits / 8);
            if (!sha2Digest(bits, reinterpret_cast<const unsigned char*>(e.data()), e.size(), k))
                return false;
            const unsigned last = static_cast<unsigned char>(e.back());
            // At least 64 rounds run. Round 63 ends the loop when the last byte is at most 32,
            // round 64 when it is at most 33, and so on; by round 286 the limit is 255, so the
            // loop must end. The test of the round comes first and keeps the subtraction from
            // going negative.
            if (round >= 63 && last <= static_cast<unsigned>(round + 1 - 32)) break;
        }
        wipeString(block);
        wipeString(e);
    }
    // Only the first 32 bytes are the result, even when the last round left a longer digest.
    std::memcpy(hash, k, 32);
    wipeBytes(k, sizeof k);
    return true;
}

bool computeUserEntriesR6(int32_t revision, const std::string& password, const keyBytes& fileKey,
                          const std::string& salts, std::string& userEntry, std::string& userKey) {
    // /U depends on no other entry, hence the empty user entry. It has to be computed before the
    // owner entries, which hash it.
    return entriesR6(revision, password, fileKey, salts, "", userEntry, userKey);
}

bool computeOwnerEntriesR6(int32_t revision, const std::string& password, const keyBytes& fileKey,
                           const std::string& salts, const std::string& userEntry,
                           std::string& ownerEntry, std::string& ownerKey) {
    // The owner hash covers exactly the first hashEntryLength bytes of /U, as in
    // checkOwnerPasswordR6. Replacing /U later makes /O and /OE useless, so both must then be
    // computed again.
    if (userEntry.size() < hashEntryLength) return false;
    return entriesR6(revision, password, fileKey, salts, userEntry.substr(0, hashEntryLength),
                     ownerEntry, ownerKey);
}

bool computePermsEntry(int32_t permissions, bool encryptMetadata, const keyBytes& fileKey,
                       const unsigned char random[4], std::string& perms) {
    // Packs the permissions, lowest byte first, with the metadata flag, a fixed marker and four
    // random bytes into one block, encrypted in place under the document key.
    const uint32_t p = static_cast<uint32_t>(permissions);
    unsigned char block[aesBlockLength] = {static_cast<unsigned char>(p),
                                           static_cast<unsigned char>(p >> 8),
                                           static_cast<unsigned char>(p >> 16),
                                           static_cast<unsigned char>(p >> 24),
                                           0xFF,
                                           0xFF,
                                           0xFF,
                                           0xFF,
                                           static_cast<unsigned char>(encryptMetadata ? 'T' : 'F'),
                                           'a',
                                           'd',
                                           'b',
                                           random[0],
                                           random[1],
                                           random[2],
                                           random[3]};
    if (!aesEcbRaw(fileKey.data(), aes256KeyLength, block, sizeof block, false)) return false;
    perms.assign(reinterpret_cast<const char*>(block), sizeof block);
    return true;
}

// Needs the document key of an accepted password. It compares the permissions in bytes 0 to 3 and
// the marker in bytes 9 to 11; a short entry or a failing cipher counts as no agreement.
bool permsEntryAgrees(const S_standardParameters& parameters, const keyBytes& fileKey) {
    if (parameters.permsEntry.size() < aesBlockLength) return false;
    unsigned char block[aesBlockLength];
    std::memcpy(block, parameters.permsEntry.data(), sizeof block);
    if (!aesEcbRaw(fileKey.data(), aes256KeyLength, block, sizeof block, true)) return false;
    const uint32_t p = static_cast<uint32_t>(parameters.permissions);
    return block[0] == static_cast<unsigned char>(p) &&
           block[1] == static_cast<unsigned char>(p >> 8) &&
           block[2] == static_cast<unsigned char>(p >> 16) &&
           block[3] == static_cast<unsigned char>(p >> 24) && std::memcmp(block + 9, "adb", 3) == 0;
}

namespace {

bool checkOwnerPasswordR6(const S_standardParameters& p, const std::string& password,
                          keyBytes& fileKey) {
    // Unlike the user check this also needs a full /U, because its first hashEntryLength bytes go
    // into both owner hashes.
    if (p.ownerEntry.size() < hashEntryLength || p.userEntry.size() < hashEntryLength ||
        p.ownerKey.size() < aes256KeyLength)
        return false;
    const std::string userEntry = p.userEntry.substr(0, hashEntryLength);
    unsigned char hash[32];
    if (!computeHashR6(p.revision, password, p.ownerEntry.substr(32, saltLength), userEntry, hash))
        return false;
    bool accepted = std::memcmp(hash, p.ownerEntry.data(), 32) == 0;
    if (accepted) {
        // The owner key salt's hash unwraps /OE into the document key.
        keyBytes key{};
        // Decryption works in place, so it runs on a copy and the stored /OE stays as read.
        std::memcpy(key.data(), p.ownerKey.data(), aes256KeyLength);
        accepted = computeHashR6(p.revision, password, p.ownerEntry.substr(40, saltLength),
                                 userEntry, hash) &&
                   aesCbcRaw(hash, 32, zeroIv, key.data(), aes256KeyLength, true);
        if (accepted) fileKey = key;
        wipeBytes(key.data(), key.size());
    }
    wipeBytes(hash, sizeof hash);
    return accepted;
}

}  // namespace

bool checkOwnerPassword(const S_standardParameters& parameters, const std::string& password,
                        keyBytes& fileKey) {
    if (parameters.revision == 5 || parameters.revision == 6)
        return checkOwnerPasswordR6(parameters, password, fileKey);
    if (parameters.revision < 2 || parameters.revision > 4 ||
        parameters.ownerEntry.size() < passwordBlockLength)
        return false;
    // Algorithm 3.7: /O decrypted with the owner key is the padded user password.
    digestBytes digest;
    const size_t n = ownerKeyDigest(parameters.revision, parameters.keyLength, password, digest);
    passwordBlock user;
    std::memcpy(user.data(), parameters.ownerEntry.data(), user.size());
    if (parameters.revision == 2) {
        // One pass is enough here, since RC4 under the same key undoes itself.
        rc4Once(user.data(), user.size(), digest.data(), n);
    } else {
        keyBytes passKey{};
        // Undoes the 20 passes of computeOwnerEntry. Pass 0 leaves the digest unchanged and so
        // matches the plain first pass there; stopping at 1 would leave the password encrypted.
        for (int pass = extraCipherPasses; pass >= 0; --pass) {
            for (size_t i = 0; i < n; ++i)
                passKey[i] = static_cast<unsigned char>(digest[i] ^ pass);
            rc4Once(user.data(), user.size(), passKey.data(), n);
        }
        wipeBytes(passKey.data(), passKey.size());
    }
    // Still padded, but a full block passes through padPassword unchanged, so the padding need not
    // be found and cut. A wrong owner password gives meaningless bytes here, which the user check
    // then refuses.
    std::string userPassword(reinterpret_cast<const char*>(user.data()), user.size());
    const bool accepted = checkUserPassword(parameters, userPassword, fileKey);
    wipeString(userPassword);
    wipeBytes(user.data(), user.size());
    wipeBytes(digest.data(), digest.size());
    return accepted;
}

bool checkUserPassword(const S_standardParameters& parameters, const std::string& password,
                       keyBytes& fileKey) {
    if (parameters.revision == 5 || parameters.revision == 6)
        return checkUserPasswordR6(parameters, password, fileKey);
    std::string expected;
    size_t compared = 0;
    keyBytes key = computeEncryptionKey(parameters, password);
    if (parameters.revision == 2) {
        expected = computeUserEntryR2(key, parameters.keyLength);
        compared = passwordBlockLength;
    } else if (parameters.revision == 3 || parameters.revision == 4) {
        expected = computeUserEntryR3(key, parameters.keyLength, parameters.firstFileId);
        compared = userEntryCheckedR3;
    }
    // For an unknown revision compared stays 0, and memcmp over no bytes would report a match, so
    // the first test is what refuses it. The size test keeps memcmp inside a short /U.
    const bool accepted = compared > 0 && parameters.userEntry.size() >= compared &&
                          std::memcmp(parameters.userEntry.data(), expected.data(), compared) == 0;
    if (accepted) fileKey = key;
    wipeBytes(key.data(), key.size());
    return accepted;
}

void wipeBytes(void* bytes, size_t count) {
    // Volatile, so that the compiler keeps these writes although the memory is often not read
    // again.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) p[i] = 0;
}

void wipeString(std::string& text) {
    // Overwritten before clear(), which by itself need not erase the characters.
    if (!text.empty()) wipeBytes(&text[0], text.size());
    text.clear();
}

}  // namespace colvane
