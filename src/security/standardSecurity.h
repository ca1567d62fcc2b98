// The key algorithms of the Standard security handler for revisions 2 and 3 (MD5
// and RC4), one function per algorithm and named after it. Keys of revisions
// based on SHA-256 get functions of their own beside these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace colvane {

constexpr size_t passwordBlockLength = 32;
constexpr size_t minKeyLength = 5;   // bytes: 40 bits
constexpr size_t maxKeyLength = 16;  // bytes: 128 bits, one MD5 digest
// The first bytes of /U that revision 3 defines; the rest is filler.
constexpr size_t userEntryCheckedR3 = 16;

// The fixed 32 bytes that pad a password.
extern const unsigned char passwordPadding[passwordBlockLength];

using passwordBlock = std::array<unsigned char, passwordBlockLength>;
// Revisions 5 and 6 (AES-256): a 32-byte key, /U and /O of a hash and two salts,
// passwords of at most 127 bytes.
constexpr size_t aes256KeyLength = 32;
constexpr size_t hashEntryLength = 48;
constexpr size_t saltLength = 8;
constexpr size_t maxPasswordBytesR6 = 127;
// A document key or an object key; only its first keyLength bytes are the key.
using keyBytes = std::array<unsigned char, aes256KeyLength>;

// What the key algorithms take from the encryption dictionary and the trailer.
struct S_standardParameters {
    int32_t revision = 0;
    size_t keyLength = 0;  // bytes, minKeyLength to maxKeyLength
    int32_t permissions = 0;
    std::string ownerEntry;       // /O: 32 bytes
    std::string userEntry;        // /U: 32 bytes
    std::string firstFileId;      // the first element of the trailer's /ID
    bool encryptMetadata = true;  // /EncryptMetadata of revisions 4 to 6
    std::string ownerKey;         // /OE of revisions 5 and 6: 32 bytes
    std::string userKey;          // /UE
    std::string permsEntry;       // /Perms: 16 bytes
};

// The password cut to 32 bytes, or completed with the padding bytes.
passwordBlock padPassword(const std::string& password);

// Algorithm 3.1: the key of one object's strings and stream; returns its length
// (the document key's length plus 5, at most 16). AES-128 keys are salted with "sAlT".
size_t computeObjectKey(const keyBytes& fileKey, size_t keyLength, int32_t number,
                        int32_t generation, keyBytes& objectKey, bool aesSalt = false);

// Algorithm 3.2: the document key that a password gives. The parameters' /O, /P
// and /ID take part; /U does not.
keyBytes computeEncryptionKey(const S_standardParameters& parameters, const std::string& password);

// Algorithm 3.3: the 32-byte /O entry. An empty owner password is replaced by the
// user password.
std::string computeOwnerEntry(int32_t revision, size_t keyLength, const std::string& ownerPassword,
                              const std::string& userPassword);

// Algorithm 3.4: the 32-byte /U entry of revision 2.
std::string computeUserEntryR2(const keyBytes& fileKey, size_t keyLength);

// Algorithm 3.5: the /U entry of revision 3, its 16 defined bytes followed by 16
// bytes of filler.
std::string computeUserEntryR3(const keyBytes& fileKey, size_t keyLength,
                               const std::string& firstFileId);

// Algorithm 3.6: true when the password is the document's user password, with the
// document key it gives in `fileKey`. Revision 4 is checked as 3, 5 and 6 with their
// hash and /UE; others never pass.
bool checkUserPassword(const S_standardParameters& parameters, const std::string& password,
                       keyBytes& fileKey);

// Algorithm 3.7 for revisions 2 to 4, the owner validation for 5 and 6: true when the
// password is the document's owner password, with the document key it gives in `fileKey`.
bool checkOwnerPassword(const S_standardParameters& parameters, const std::string& password,
                        keyBytes& fileKey);

// The password hash of revision 5 (one SHA-256) or 6 (the iterated hash over
// SHA-256, -384 and -512 and AES-128): 32 bytes of password, salt and, for the owner
// password, the 48-byte /U. The password is cut to 127 bytes. False when the library
// failed.
bool computeHashR6(int32_t revision, const std::string& password, const std::string& salt,
                   const std::string& userEntry, unsigned char hash[32]);

// The /U and /UE entries of revisions 5 and 6 for this user password and document
// key, with the given 16 random salt bytes (validation salt, then key salt).
bool computeUserEntriesR6(int32_t revision, const std::string& password, const keyBytes& fileKey,
                          const std::string& salts, std::string& userEntry, std::string& userKey);
// The /O and /OE entries; `userEntry` is the 48-byte /U.
bool computeOwnerEntriesR6(int32_t revision, const std::string& password, const keyBytes& fileKey,
                           const std::string& salts, const std::string& userEntry,
                           std::string& ownerEntry, std::string& ownerKey);
// The 16-byte /Perms entry: the permissions, the metadata flag and "adb", then four
// random bytes, encrypted under the document key.
bool computePermsEntry(int32_t permissions, bool encryptMetadata, const keyBytes& fileKey,
                       const unsigned char random[4], std::string& perms);
// True when /Perms decrypts to the given permissions and its marker.
bool permsEntryAgrees(const S_standardParameters& parameters, const keyBytes& fileKey);

// Overwrites bytes that held a password or a key, in a way the compiler keeps.
void wipeBytes(void* bytes, size_t count);
void wipeString(std::string& text);

}  // namespace colvane
