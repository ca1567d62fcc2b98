// AES, SHA-2 and strong random bytes, from libgcrypt. The library is initialised on
// first use, once for the process. Every function reports failure by its value.
#pragma once

#include <cstddef>
#include <string>

#include "security/rc4.h"

namespace colvane {

constexpr size_t aesBlockLength = 16;

// What the removal of an AES string's or stream's framing found.
enum class aesFraming : int {
    clean = 0,       // whole blocks with valid padding
    partial = 1,     // a length that is not a multiple of 16: the tail was dropped
    badPadding = 2,  // the last block's padding is not valid: every whole block kept
};

// RC4 over bytes[0, count) with the library's own implementation, which is faster than
// ours on long data; false when the library refuses (a key too short, RC4 disabled), the
// bytes then untouched.
bool rc4Library(const unsigned char* key, size_t keyLength, unsigned char* bytes, size_t count);

// Decrypts data in place: the first 16 bytes are the IV, the rest is CBC with PKCS#7
// padding. Data shorter than two blocks leaves nothing. False when the library
// failed (data is then empty).
bool aesDecryptCbc(const unsigned char* key, size_t keyLength, std::string& data,
                   aesFraming& framing);
// Encrypts data in place: the IV first, then CBC with PKCS#7 padding.
bool aesEncryptCbc(const unsigned char* key, size_t keyLength, const unsigned char* iv,
                   std::string& data);
// CBC without padding or IV framing, over whole blocks (the key hash of revision 6
// and the /UE and /OE entries); `decrypt` chooses the direction.
bool aesCbcRaw(const unsigned char* key, size_t keyLength, const unsigned char* iv,
               unsigned char* bytes, size_t count, bool decrypt);
// One ECB pass over whole blocks (the /Perms entry).
bool aesEcbRaw(const unsigned char* key, size_t keyLength, unsigned char* bytes, size_t count,
               bool decrypt);

// A cipher over data given in pieces, its state kept from one piece to the next: RC4,
// or AES-CBC whose chaining runs on across pieces of whole blocks (no IV framing, no
// padding: the caller handles both). Closed with the object.
class C_pieceCipher {
  public:
    C_pieceCipher() = default;
    ~C_pieceCipher();
    C_pieceCipher(const C_pieceCipher&) = delete;
    C_pieceCipher& operator=(const C_pieceCipher&) = delete;

    bool startRc4(const unsigned char* key, size_t keyLength);
    bool startAesCbc(const unsigned char* key, size_t keyLength, const unsigned char* iv,
                     bool decrypt);
    // In place; for AES, count is a multiple of 16. False when the cipher failed or
    // was never started.
    bool run(unsigned char* bytes, size_t count);

  private:
    void close();
    void* handle_ = nullptr;
    bool decrypt_ = false;
    // Where the library refuses RC4, the program's own runs instead.
    bool ownRc4_ = false;
    rc4Key own_{};
};

// SHA-2 digests of 32, 48 or 64 bytes (bits 256, 384 or 512) into `digest`.
bool sha2Digest(int bits, const unsigned char* bytes, size_t count, unsigned char* digest);
// The SHA-256 digest of `count` pieces taken one after the other, as if joined.
struct S_bytePiece {
    const void* bytes;
    size_t count;
};
bool sha256Pieces(const S_bytePiece* pieces, size_t count, unsigned char* digest);

// Fills count bytes from the library's strong generator (from the platform's fixed bytes
// when tests or a comparison build fixed them); false when it failed.
bool strongRandomBytes(unsigned char* bytes, size_t count);

}  // namespace colvane
