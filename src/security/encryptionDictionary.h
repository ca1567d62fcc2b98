// The encryption dictionary of the Standard security handler: read from an
// input's /Encrypt object, and written for an encrypted output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace colvane {

// One of /StmF, /StrF or /EFF with the crypt filter it names in /CF.
struct S_cryptFilterChoice {
    bool named = false;  // the key is present
    std::string name;    // its value with its "/"
    std::string method;  // /CFM of that filter: "/V2", "/AESV2", "/AESV3", "/None";
                         // "/Identity" for the name /Identity; empty when not in /CF
    bool hasLength = false;
    int64_t length = 0;  // /Length of that filter, bits or bytes as written
};

// The entries the handler needs, as the dictionary states them.
struct S_encryptionDictionary {
    std::string text;    // the dictionary as written, from its "<<" through its ">>"
    std::string filter;  // the handler's name with its "/", empty when absent
    bool hasVersion = false;
    int64_t version = 0;  // /V
    bool hasRevision = false;
    int64_t revision = 0;  // /R
    bool hasLength = false;
    int64_t lengthBits = 0;  // /Length
    bool hasPermissions = false;
    int64_t permissions = 0;  // /P as written (some producers write it unsigned)
    bool hasOwnerEntry = false;
    std::string ownerEntry;  // /O, decoded
    bool hasUserEntry = false;
    std::string userEntry;               // /U, decoded
    bool cryptFilters = false;           // /CF, /StmF or /StrF: crypt filters
    S_cryptFilterChoice streamFilter;    // /StmF
    S_cryptFilterChoice stringFilter;    // /StrF
    S_cryptFilterChoice embeddedFilter;  // /EFF
    bool encryptMetadata = true;         // /EncryptMetadata
    std::string ownerKey;                // /OE, decoded
    std::string userKey;                 // /UE, decoded
    std::string permsEntry;              // /Perms, decoded
};

// The text of object `number` (its "N G obj" header may be there or not); false when
// it cannot be read.
using objectTextSource = std::function<bool(int32_t number, std::string& text)>;

// Reads the first dictionary of text[0, length) (an object text "N G obj << ... >>"
// or a bare dictionary): its own keys only, values of other keys skipped whole, the
// first occurrence of a key counting. /CF and the crypt filter dictionaries in it may
// be references, read through `resolve`. False when there is no closed dictionary.
bool readEncryptionDictionary(const char* text, size_t length, S_encryptionDictionary& out,
                              const objectTextSource& resolve = objectTextSource());

// What an encrypted output's dictionary holds.
struct S_outputEncryption {
    std::string filter;  // "/Standard"
    int32_t version = 0;
    int32_t revision = 0;
    int32_t lengthBits = 0;
    int32_t permissions = 0;
    std::string ownerEntry;  // 32 bytes (48 for /V 5)
    std::string userEntry;   // 32 bytes (48 for /V 5)
    // /V 5 only: the wrapped keys, /Perms, and a crypt filter /StdCF of /AESV3.
    std::string ownerKey;
    std::string userKey;
    std::string permsEntry;
    // When not empty: an input's own dictionary, "<<" to ">>", written instead of the
    // entries above (an update that keeps the input's protection).
    std::string keptDictionary;
};

// The dictionary as object `number`, ending with "endobj\r\n": /O and /U (and for
// /V 5 /OE, /UE and /Perms) as escaped literal strings, every other byte of them
// written as it is; or the kept dictionary as it stands.
std::string encryptionDictionaryText(int32_t number, const S_outputEncryption& entries);

}  // namespace colvane
