# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build/windows/colvane -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCOLVANE_TESTS=OFF \
#     -DCMAKE_PREFIX_PATH=<folder where PCRE2 was installed>
# With MinGW the program is linked statically (COLVANE_STATIC), so that colvane.exe needs
# no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(COLVANE_MINGW_PREFIX x86_64-w64-mingw32)

# The program starts no thread, so the default (win32) flavour of the compilers does.
set(CMAKE_C_COMPILER ${COLVANE_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${COLVANE_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${COLVANE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${COLVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
