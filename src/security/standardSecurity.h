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
// A document key or an object key; only its first keyLength bytes are the key.
using keyBytes = std::array<unsigned char, maxKeyLength>;

// What the key algorithms take from the encryption dictionary and the trailer.
struct S_standardParameters {
    int32_t revision = 0;
    size_t keyLength = 0;  // bytes, minKeyLength to maxKeyLength
    int32_t permissions = 0;
    std::string ownerEntry;       // /O: 32 bytes
    std::string userEntry;        // /U: 32 bytes
    std::string firstFileId;      // the first element of the trailer's /ID
    bool encryptMetadata = true;  // /EncryptMetadata of revision 4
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
// document key it gives in `fileKey`. Revision 4 is checked as 3; others never pass.
bool checkUserPassword(const S_standardParameters& parameters, const std::string& password,
                       keyBytes& fileKey);

// Overwrites bytes that held a password or a key, in a way the compiler keeps.
void wipeBytes(void* bytes, size_t count);
void wipeString(std::string& text);

}  // namespace colvane
