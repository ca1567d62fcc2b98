# Debian packages the build and the tests need; sourced by ./colvane and ./run-tests.
BUILD_PACKAGES="cmake g++ ninja-build libpcre2-dev zlib1g-dev libgcrypt20-dev libgtest-dev"
# locales: the sources from which a test makes a locale whose decimal point is a comma.
TEST_PACKAGES="qpdf poppler-utils mupdf-tools clang libclang-rt-14-dev locales python3"
# The Windows cross build and the runs of its binary (./run-tests --windows); dpkg-dev
# unpacks the PCRE2 source package, which mingw-w64 has no build of.
WINDOWS_PACKAGES="g++-mingw-w64-x86-64 libz-mingw-w64-dev libgcrypt-mingw-w64-dev wine64 dpkg-dev"

# Installs whichever of the named packages are missing: as root with apt-get,
# otherwise it prints the command to run and fails. A first argument
# --no-install-recommends is handed to apt-get.
ensure_packages() {
    local options=()
    if [ "${1:-}" = "--no-install-recommends" ]; then options+=("$1"); shift; fi
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "installing ${missing[*]}..." >&2
        { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${options[@]}" "${missing[@]}"; } >/dev/null 2>&1 || {
            echo "apt-get install ${missing[*]} failed" >&2
            return 1
        }
    else
        echo "missing packages; run: sudo apt-get install -y ${options[*]} ${missing[*]}" >&2
        return 1
    fi
}
