#!/usr/bin/env bash
# The Windows build: colvane.exe cross-built with mingw-w64 and its end-to-end tests
# (tests/windows/) run under wine64, judged by the host's qpdf. Run by
# ./run-tests --windows; everything it builds stays in build/windows, and the wine
# prefixes there are made once. Exits with 3 when the toolchain (the Debian packages
# or PCRE2's source package) cannot be had, with 1 when a build or a test fails.
#   scripts/windows.sh [JOBS]
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${1:-2}"
win="$root/build/windows"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
. "$root/scripts/packages.sh"

# apt-get source needs the source indexes of the archive the machine installs from:
# a deb-src twin of each entry of Debian's archive, added when there is none yet.
ensure_debian_sources() {
    [ -n "$(apt-cache showsrc pcre2 2>/dev/null)" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "no deb-src entries for apt-get source pcre2; add them as root" >&2
        return 1
    fi
    local twin=/etc/apt/sources.list.d/colvane-deb-src
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] && [ "$f" != "$twin.sources" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
            "$f"
    done >"$twin.sources"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] && [ "$f" != "$twin.list" ] || continue
        sed -n '/debian/s/^deb /deb-src /p' "$f"
    done >"$twin.list"
    local made
    for made in "$twin.sources" "$twin.list"; do [ -s "$made" ] || rm -f "$made"; done
    # Entries that do not serve would make every later apt-get update fail: they go again.
    local why=""
    if ! apt-get update -q >/dev/null 2>&1; then
        why="apt-get update failed"
    elif [ -z "$(apt-cache showsrc pcre2 2>/dev/null)" ]; then
        why="no source package pcre2 in the apt sources"
    fi
    if [ -n "$why" ]; then
        echo "$why" >&2
        rm -f "$twin.sources" "$twin.list"
        apt-get update -q >/dev/null 2>&1
        return 1
    fi
}

# PCRE2 from Debian's own source package, as a static 8-bit library without JIT.
build_pcre2() {
    local dir="$win/pcre2"
    [ -f "$dir/install/lib/libpcre2-8.a" ] && return 0
    ensure_debian_sources || return $unavailable
    rm -rf "$dir"
    mkdir -p "$dir/source"
    echo "== windows: PCRE2 from Debian's source package"
    # Newest version first; a mirror may lack the files of one (the security archive's).
    local version fetched=""
    for version in $(apt-cache showsrc pcre2 | sed -n 's/^Version: //p' | sort -r -V); do
        if (cd "$dir/source" && apt-get source -q "pcre2=$version" >>"$dir/source.log" 2>&1); then
            fetched="$version"
            break
        fi
    done
    [ -n "$fetched" ] || { cat "$dir/source.log" >&2; return $unavailable; }
    local src
    src="$(find "$dir/source" -mindepth 1 -maxdepth 1 -type d -name 'pcre2-*' | head -n 1)"
    [ -n "$src" ] || { echo "apt-get source pcre2 unpacked nothing" >&2; return $unavailable; }
    cmake -S "$src" -B "$dir/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dir/install" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DPCRE2_BUILD_PCRE2_8=ON \
        -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=OFF \
        -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF >"$dir/configure.log" 2>&1 || {
        cat "$dir/configure.log" >&2
        return 1
    }
    cmake --build "$dir/build" -j "$jobs" >"$dir/build.log" 2>&1 &&
        cmake --install "$dir/build" >>"$dir/build.log" 2>&1 || {
        cat "$dir/build.log" >&2
        return 1
    }
}

build_colvane() {
    echo "== build windows"
    cmake -S "$root" -B "$win/colvane" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCOLVANE_TESTS=OFF \
        -DPCRE2_INCLUDE_DIR="$win/pcre2/install/include" \
        -DPCRE2_LIBRARY="$win/pcre2/install/lib/libpcre2-8.a" >/dev/null || return 1
    cmake --build "$win/colvane" -j "$jobs" || return 1
}

# The host's test program of tests/windows, which drives colvane.exe through wine.
build_host_tests() {
    echo "== build release (host side of the Windows tests)"
    cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null ||
        return 1
    cmake --build "$root/build/release" -j "$jobs" --target test_windows || return 1
}

wine_binary() {
    command -v wine64 2>/dev/null && return 0
    [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64 && return 0
    return 1
}

unavailable=3

main() {
    ensure_packages $BUILD_PACKAGES $TEST_PACKAGES || return 1
    ensure_packages --no-install-recommends $WINDOWS_PACKAGES || return $unavailable
    local wine
    wine="$(wine_binary)" || { echo "wine64 not found" >&2; return $unavailable; }
    mkdir -p "$win"
    build_pcre2 || return $?
    build_colvane || return 1
    build_host_tests || return 1

    export WINEPREFIX="$win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    local server
    server="$(dirname "$wine")/wineserver"
    [ -x "$server" ] || server="$(command -v wineserver)" || { echo "no wineserver" >&2; return 1; }
    # A server of this prefix that is still ending would take the tests' runs down with it.
    "$server" -k 2>/dev/null
    "$server" -w
    # The interrupted run has a prefix of its own (see tests/windows/windowsFiles_test.cpp).
    local prefix
    for prefix in "$WINEPREFIX" "$win/wineprefix-interrupt"; do
        [ -f "$prefix/system.reg" ] && continue
        echo "== windows: creating the wine prefix $(basename "$prefix") (once)"
        WINEPREFIX="$prefix" "$wine" wineboot --init >"$win/wineboot.log" 2>&1 || {
            cat "$win/wineboot.log" >&2
            return 1
        }
        WINEPREFIX="$prefix" "$server" -w
    done
    # One server for every run of the tests, ended when they are done. The tests run one
    # at a time: wine 8's server crashes now and then under several processes at once,
    # which ends the runs in progress.
    "$server" -p
    # An interrupted run ends the server too: a persistent one would outlive it.
    # shellcheck disable=SC2064 # the path is fixed now: the variable is gone at exit
    trap "'$server' -k 2>/dev/null" EXIT
    echo "== test windows"
    local status=0
    (cd "$root/build/release" &&
        COLVANE_WINDOWS_EXE="$win/colvane/colvane.exe" COLVANE_WINE="$wine" \
            COLVANE_INTERRUPT_WINEPREFIX="$win/wineprefix-interrupt" \
            ctest -R '^Windows' --output-on-failure) || status=1
    "$server" -k
    "$server" -w
    return $status
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    main
    exit $?
fi
