// The crypt that the input and the output security handlers share: which cipher the
// strings, the streams and the embedded files of a document take, the document key,
// and the encryption and decryption of object texts with the key of each object
// (Algorithm 3.1, with the salt of 3.1a for AES-128; AES-256 takes the document key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "security/objectCrypt.h"
#include "security/standardSecurity.h"

namespace colvane {

// The ciphers a document can use, chosen in one place (C_documentCrypt::selectCipher).
// `identity` leaves the bytes as they are (a crypt filter /Identity or /None).
enum class cipherKind : int32_t { none = 0, rc4 = 1, aes128 = 2, aes256 = 3, identity = 4 };

// What a crypt operation did with the text it was given.
enum class cryptResult : int32_t {
    done = 0,              // every string and the stream went through the cipher
    notEncrypted = 1,      // the document is not encrypted: text unchanged
    notAuthenticated = 2,  // no key (unsupported encryption or refused password): text unchanged
    exempt = 3,            // a cross-reference stream or the encryption dictionary: text unchanged
    sealed = 4,            // an embedded file of a document opened without its key: unchanged
    failed = 5,            // an encryption could not be done (no random bytes): not to be written
};

// Passwords are kept at most this many bytes.
constexpr size_t maxPasswordLength = 254;

// Keeps `text` up to its first NUL, at most maxPasswordLength bytes, in `target` (its
// earlier content wiped); returns the length kept.
size_t keepPassword(std::string& target, const char* text);

// RC4 over count bytes in place with a fresh key schedule; returns count.
size_t cryptBuffer(unsigned char* buffer, size_t count, const unsigned char* key, size_t keyLength);

// The integer value of the object whose "N G obj" lies at `offset` of `file` (an
// indirect /Length); false when there is none.
bool readLengthObject(FILE* file, int64_t offset, int64_t& value);
// Up to `limit` bytes of the file from `offset`; false when nothing can be read.
bool readWindow(FILE* file, int64_t offset, size_t limit, std::string& bytes);

class C_documentCrypt {
  public:
    C_documentCrypt() = default;
    // Copied when an output keeps the protection of the file it rewrites.
    C_documentCrypt(const C_documentCrypt&) = default;
    C_documentCrypt& operator=(const C_documentCrypt&) = default;
    ~C_documentCrypt();

    // The crypt filters' choice for /V 4 and 5 (the strings', the streams' and the
    // embedded files'), before selectCipher.
    void setPartCiphers(cipherKind strings, cipherKind streams, cipherKind embedded,
                        bool encryptMetadata);
    // The cipher of /V 1 and 2 (RC4 for every part), or of the crypt filters for /V 4
    // and 5; none for any other version, which then crypts nothing.
    void selectCipher(int32_t version);
    // The streams' cipher (the strings' when streams are left clear); none until chosen.
    cipherKind cipher() const { return cipher_; }
    cipherKind stringCipher() const { return stringCipher_; }
    cipherKind streamCipher() const { return streamCipher_; }
    cipherKind embeddedCipher() const { return embeddedCipher_; }
    bool encryptsMetadata() const { return encryptMetadata_; }
    bool usesAes() const;

    keyBytes& key() { return key_; }
    const keyBytes& key() const { return key_; }
    // Bytes of the document key in use (5 to 16 for RC4 and AES-128, 32 for AES-256).
    void setKeyLength(size_t bytes) { keyLength_ = bytes; }
    size_t keyLength() const { return keyLength_; }

    // Every string of text[0, length) of object `number` and its stream data; exempt for
    // a cross-reference stream. Decryption leaves an embedded file alone, sealed, when
    // `attachmentsSealed` (its key unknown).
    [[nodiscard]] cryptResult encryptObjectText(int32_t number, int32_t generation,
                                                std::string& text, size_t length,
                                                const lengthResolver& resolve);
    [[nodiscard]] cryptResult decryptObjectText(int32_t number, int32_t generation,
                                                std::string& text, size_t length,
                                                const lengthResolver& resolve,
                                                bool attachmentsSealed);
    // The bytes of one stream's data (as stored), with the streams' cipher.
    void decryptStreamData(int32_t number, int32_t generation, std::string& bytes);
    // The cipher and key of the stream data of the object whose text through the line
    // end after "stream" is `head`, for data crypted in pieces: `kind` none when the data
    // stay as stored; exempt for a cross-reference stream.
    [[nodiscard]] cryptResult streamKey(int32_t number, int32_t generation, const std::string& head,
                                        cipherKind& kind, keyBytes& key, size_t& keyLength) const;

  private:
    cipherKind streamCipherFor(const S_objectScan& scan) const;
    // False when an encryption could not be done; the bytes are then cleared.
    bool cryptWithObjectKey(int32_t number, int32_t generation, std::string& bytes, cipherKind kind,
                            bool encrypt);

    keyBytes key_{};
    size_t keyLength_ = 0;
    cipherKind cipher_ = cipherKind::none;
    cipherKind stringCipher_ = cipherKind::none;
    cipherKind streamCipher_ = cipherKind::none;
    cipherKind embeddedCipher_ = cipherKind::none;
    bool encryptMetadata_ = true;
    // Streams take the crypt filters' choice (/V 4 and 5), not one cipher for all.
    bool filtered_ = false;
    bool aesFaultReported_ = false;
};

}  // namespace colvane
