/*
 * Runs the RC4 stream cipher: rc4SetKey shuffles a permutation under the key, rc4Crypt XORs the
 * buffer with bytes drawn from it, so the same call encrypts and decrypts, and rc4Once does both
 * over throwaway state.
 */
#include "security/rc4.h"

#include <utility>

#include "security/standardSecurity.h"

namespace colvane {

void rc4SetKey(const unsigned char* key, size_t keyLength, rc4Key& state) {
    for (int i = 0; i < 256; ++i) state.permutation[i] = static_cast<unsigned char>(i);
    state.x = 0;
    state.y = 0;
    if (key == nullptr || keyLength == 0) return;
    unsigned char j = 0;
    size_t k = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<unsigned char>(j + state.permutation[i] + key[k]);
        std::swap(state.permutation[i], state.permutation[j]);
        if (++k == keyLength) k = 0;
    }
}

void rc4Crypt(unsigned char* buffer, size_t count, rc4Key& state) {
    if (buffer == nullptr) return;
    unsigned char x = state.x;
    unsigned char y = state.y;
    unsigned char* s = state.permutation;
    for (size_t n = 0; n < count; ++n) {
        x = static_cast<unsigned char>(x + 1);
        y = static_cast<unsigned char>(y + s[x]);
        std::swap(s[x], s[y]);
        buffer[n] ^= s[static_cast<unsigned char>(s[x] + s[y])];
    }
    // Stored back so that the next call goes on in the keystream where this one stopped, which
    // lets one text be crypted in pieces.
    state.x = x;
    state.y = y;
}

void rc4Once(unsigned char* buffer, size_t count, const unsigned char* key, size_t keyLength) {
    rc4Key state;
    rc4SetKey(key, keyLength, state);
    rc4Crypt(buffer, count, state);
    wipeBytes(&state, sizeof state);
}

}  // namespace colvane
