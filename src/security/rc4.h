// The RC4 stream cipher over caller-owned state.
#pragma once

#include <cstddef>

namespace colvane {

struct rc4Key {
    unsigned char permutation[256];
    unsigned char x;
    unsigned char y;
};

void rc4SetKey(const unsigned char* key, size_t keyLength, rc4Key& state);
void rc4Crypt(unsigned char* buffer, size_t count, rc4Key& state);
// One key over one buffer, the state wiped afterwards.
void rc4Once(unsigned char* buffer, size_t count, const unsigned char* key, size_t keyLength);

}  // namespace colvane
