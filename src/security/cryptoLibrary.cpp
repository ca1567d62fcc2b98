/*
 * Wraps libgcrypt for the rest of the program: AES in CBC and ECB, RC4, SHA-2 and strong random
 * bytes. The one-shot cipher calls open a scoped handle for a single pass, and the framed AES-CBC
 * pair builds on aesCbcRaw, adding or removing the IV and the padding around it. C_pieceCipher
 * instead keeps its handle open between calls, so a start method must succeed before run. Whatever
 * reaches the library passes through libraryReady first, and errors come back as false, never as
 * exceptions of its own.
 */
#include "security/cryptoLibrary.h"

#include <gcrypt.h>

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace colvane {

namespace {

// The manual asks for the version check before any other call, once; secure memory
// is not used (keys are wiped by their owners), which the library must be told.
bool libraryReady() {
    // A local static is initialised once even when several threads arrive together. A failed
    // version check is remembered as well, so later calls fail without trying again.
    static const bool ready = [] {
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

// Gives 0 for a key length AES does not have; callers take that as a refusal.
int aesAlgorithm(size_t keyLength) {
    switch (keyLength) {
        case 16:
            return GCRY_CIPHER_AES128;
        case 24:
            return GCRY_CIPHER_AES192;
        case 32:
            return GCRY_CIPHER_AES256;
        default:
            return 0;
    }
}

// One cipher handle, closed at the end of its scope.
class cipherHandle {
  public:
    cipherHandle(const unsigned char* key, size_t keyLength, int mode)
        : cipherHandle(aesAlgorithm(keyLength), key, keyLength, mode) {}
    // RC4 names its algorithm here directly, since its key length does not choose one. A
    // constructor cannot return failure, so every failure leaves handle_ null: ok() must be tested
    // before setIv or run.
    cipherHandle(int algorithm, const unsigned char* key, size_t keyLength, int mode) {
        if (!libraryReady() || algorithm == 0 || key == nullptr) return;
        if (gcry_cipher_open(&handle_, algorithm, mode, 0) != 0) {
            handle_ = nullptr;
            return;
        }
        if (gcry_cipher_setkey(handle_, key, keyLength) != 0) {
            gcry_cipher_close(handle_);
            handle_ = nullptr;
        }
    }
    ~cipherHandle() {
        if (handle_ != nullptr) gcry_cipher_close(handle_);
    }
    cipherHandle(const cipherHandle&) = delete;
    cipherHandle& operator=(const cipherHandle&) = delete;

    bool ok() const { return handle_ != nullptr; }
    bool setIv(const unsigned char* iv) {
        return gcry_cipher_setiv(handle_, iv, aesBlockLength) == 0;
    }
    // A null input of length 0 tells libgcrypt to work in place on the output buffer.
    bool run(unsigned char* bytes, size_t count, bool decrypt) {
        if (count == 0) return true;
        const gcry_error_t e = decrypt ? gcry_cipher_decrypt(handle_, bytes, count, nullptr, 0)
                                       : gcry_cipher_encrypt(handle_, bytes, count, nullptr, 0);
        return e == 0;
    }

  private:
    gcry_cipher_hd_t handle_ = nullptr;
};

}  // namespace

bool rc4Library(const unsigned char* key, size_t keyLength, unsigned char* bytes, size_t count) {
    cipherHandle cipher(GCRY_CIPHER_ARCFOUR, key, keyLength, GCRY_CIPHER_MODE_STREAM);
    // RC4 XORs the data with a key stream, so the encrypting direction also decrypts.
    return cipher.ok() && cipher.run(bytes, count, false);
}

bool aesCbcRaw(const unsigned char* key, size_t keyLength, const unsigned char* iv,
               unsigned char* bytes, size_t count, bool decrypt) {
    // CBC works on whole blocks only: 32 bytes pass, 40 are refused. With count 0 a null `bytes`
    // is accepted, but the key and the IV must still be valid.
    if (count % aesBlockLength != 0 || (count > 0 && bytes == nullptr) || iv == nullptr)
        return false;
    cipherHandle h(key, keyLength, GCRY_CIPHER_MODE_CBC);
    return h.ok() && h.setIv(iv) && h.run(bytes, count, decrypt);
}

bool aesEcbRaw(const unsigned char* key, size_t keyLength, unsigned char* bytes, size_t count,
               bool decrypt) {
    if (count % aesBlockLength != 0 || (count > 0 && bytes == nullptr)) return false;
    // ECB has no chaining, so there is no IV to set and equal blocks give equal results.
    cipherHandle h(key, keyLength, GCRY_CIPHER_MODE_ECB);
    return h.ok() && h.run(bytes, count, decrypt);
}

bool aesDecryptCbc(const unsigned char* key, size_t keyLength, std::string& data,
                   aesFraming& framing) {
    framing = data.size() % aesBlockLength == 0 ? aesFraming::clean : aesFraming::partial;
    // The bytes that fill whole blocks, IV included. For 40 bytes, 40 % 16 = 8, so whole is 32:
    // one IV, one block of data, and a dropped tail of 8.
    const size_t whole = data.size() - data.size() % aesBlockLength;
    if (whole < 2 * aesBlockLength) {
        // An IV alone (or less) holds no data; anything shorter than a block is partial.
        if (whole != aesBlockLength) framing = aesFraming::partial;
        // No cipher is opened for so little, so success here only means that the key length is one
        // AES knows.
        data.clear();
        return aesAlgorithm(keyLength) != 0;
    }
    unsigned char iv[aesBlockLength];
    std::memcpy(iv, data.data(), aesBlockLength);
    std::string body = data.substr(aesBlockLength, whole - aesBlockLength);
    if (!aesCbcRaw(key, keyLength, iv, reinterpret_cast<unsigned char*>(&body[0]), body.size(),
                   true)) {
        data.clear();
        return false;
    }
    // The padding stands at the very end of the data, so after a dropped tail there is none to
    // look for and the decrypted blocks are kept as they are.
    if (framing == aesFraming::clean) {
        const unsigned char pad = static_cast<unsigned char>(body.back());
        // Valid padding is 1 to 16 bytes that each hold their own number. A 32-byte body ending in
        // five bytes of 5 shrinks to 27. The body has at least 16 bytes here, so the loop cannot
        // run past its start.
        bool valid = pad >= 1 && pad <= aesBlockLength;
        for (size_t i = 0; valid && i < pad; ++i)
            valid = static_cast<unsigned char>(body[body.size() - 1 - i]) == pad;
        if (valid)
            body.resize(body.size() - pad);
        else
            framing = aesFraming::badPadding;
    }
    data.swap(body);
    return true;
}

bool aesEncryptCbc(const unsigned char* key, size_t keyLength, const unsigned char* iv,
                   std::string& data) {
    if (iv == nullptr) return false;
    // Between 1 and 16, never 0: 30 bytes get 2, while 32 get a full block of 16, so that the
    // reader always finds padding to remove. With the IV, 30 bytes become 16 + 30 + 2 = 48.
    const size_t pad = aesBlockLength - data.size() % aesBlockLength;
    std::string out(reinterpret_cast<const char*>(iv), aesBlockLength);
    out += data;
    out.append(pad, static_cast<char>(pad));
    // Only what follows the IV is encrypted, as the reader needs the IV in clear. The work is done
    // in `out`, so data keeps its content on failure.
    if (!aesCbcRaw(key, keyLength, iv, reinterpret_cast<unsigned char*>(&out[aesBlockLength]),
                   out.size() - aesBlockLength, false))
        return false;
    data.swap(out);
    return true;
}

C_pieceCipher::~C_pieceCipher() { close(); }

// Returns the object to its unstarted state. Both start methods call it first, so one object can
// serve several ciphers in turn, and at most one of handle_ and ownRc4_ is set.
void C_pieceCipher::close() {
    if (handle_ != nullptr) gcry_cipher_close(static_cast<gcry_cipher_hd_t>(handle_));
    handle_ = nullptr;
    if (ownRc4_) std::memset(&own_, 0, sizeof own_);
    ownRc4_ = false;
}

bool C_pieceCipher::startRc4(const unsigned char* key, size_t keyLength) {
    close();
    if (key == nullptr || keyLength == 0) return false;
    gcry_cipher_hd_t h = nullptr;
    if (libraryReady() &&
        gcry_cipher_open(&h, GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, 0) == 0) {
        if (gcry_cipher_setkey(h, key, keyLength) == 0) {
            handle_ = h;
            decrypt_ = false;
            return true;
        }
        gcry_cipher_close(h);
    }
    // Reached when the library is not ready or refuses the cipher or the key. With this fallback
    // any non-empty key starts successfully.
    rc4SetKey(key, keyLength, own_);
    ownRc4_ = true;
    return true;
}

// Unlike startRc4 this has no fallback: a failure leaves the object closed, and run then returns
// false.
bool C_pieceCipher::startAesCbc(const unsigned char* key, size_t keyLength, const unsigned char* iv,
                                bool decrypt) {
    close();
    const int algorithm = aesAlgorithm(keyLength);
    if (!libraryReady() || algorithm == 0 || key == nullptr || iv == nullptr) return false;
    gcry_cipher_hd_t h = nullptr;
    if (gcry_cipher_open(&h, algorithm, GCRY_CIPHER_MODE_CBC, 0) != 0) return false;
    if (gcry_cipher_setkey(h, key, keyLength) != 0 ||
        gcry_cipher_setiv(h, iv, aesBlockLength) != 0) {
        gcry_cipher_close(h);
        return false;
    }
    handle_ = h;
    decrypt_ = decrypt;
    return true;
}

bool C_pieceCipher::run(unsigned char* bytes, size_t count) {
    if (ownRc4_) {
        rc4Crypt(bytes, count, own_);
        return true;
    }
    if (handle_ == nullptr) return false;
    if (count == 0) return true;
    // The handle carries the chaining block, or the RC4 position, from one call to the next, so
    // pieces must come in the order of the data.
    gcry_cipher_hd_t h = static_cast<gcry_cipher_hd_t>(handle_);
    const gcry_error_t e = decrypt_ ? gcry_cipher_decrypt(h, bytes, count, nullptr, 0)
                                    : gcry_cipher_encrypt(h, bytes, count, nullptr, 0);
    return e == 0;
}

bool sha2Digest(int bits, const unsigned char* bytes, size_t count, unsigned char* digest) {
    int algorithm = 0;
    if (bits == 256) algorithm = GCRY_MD_SHA256;
    if (bits == 384) algorithm = GCRY_MD_SHA384;
    if (bits == 512) algorithm = GCRY_MD_SHA512;
    // All checks come before the hashing because gcry_md_hash_buffer returns no error. `digest`
    // must have room for bits / 8 bytes.
    if (algorithm == 0 || digest == nullptr || (count > 0 && bytes == nullptr) || !libraryReady())
        return false;
    gcry_md_hash_buffer(algorithm, digest, bytes, count);
    return true;
}

bool sha256Pieces(const S_bytePiece* pieces, size_t count, unsigned char* digest) {
    // The library takes the number of pieces as an int, hence the upper limit.
    if (digest == nullptr || count > static_cast<size_t>(INT_MAX) || !libraryReady()) return false;
    if (count == 0) return sha2Digest(256, nullptr, 0, digest);
    std::vector<gcry_buffer_t> buffers;
    try {
        buffers.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t k = 0; k < count; ++k) {
        buffers[k].size = 0;
        buffers[k].off = 0;
        buffers[k].len = pieces[k].count;
        // The library's buffer type has a non-const pointer, but hashing only reads through it.
        buffers[k].data = const_cast<void*>(pieces[k].bytes);
    }
    return gcry_md_hash_buffers(GCRY_MD_SHA256, 0, digest, buffers.data(),
                                static_cast<int>(count)) == 0;
}

bool strongRandomBytes(unsigned char* bytes, size_t count) {
    if (count == 0) return true;
    if (bytes == nullptr) return false;
    // Fixed bytes, when the platform has them, win over the generator, so a run can be repeated
    // exactly.
    if (platform::fixedRandomBytes(bytes, count)) return true;
    if (!libraryReady()) return false;
    gcry_randomize(bytes, count, GCRY_STRONG_RANDOM);
    return true;
}

}  // namespace colvane
