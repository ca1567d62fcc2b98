// 64-bit positions in the runtime's buffered files: long is 32 bits on some systems,
// and files may be larger than 2 GiB.
#pragma once

#include <cstdint>
#include <cstdio>

namespace colvane::platform {

inline int seekFile(FILE* file, int64_t offset, int origin) {
#ifdef _WIN32
    return _fseeki64(file, offset, origin);
#else
    return fseeko(file, static_cast<off_t>(offset), origin);
#endif
}

inline int64_t tellFile(FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<int64_t>(ftello(file));
#endif
}

}  // namespace colvane::platform
