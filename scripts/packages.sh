# Debian packages the build and the tests need; sourced by ./colvane and ./run-tests.
BUILD_PACKAGES="cmake g++ ninja-build libpcre2-dev zlib1g-dev libgcrypt20-dev libgtest-dev"
# locales: the sources from which a test makes a locale whose decimal point is a comma.
TEST_PACKAGES="qpdf poppler-utils mupdf-tools clang libclang-rt-14-dev locales python3"

# Installs whichever of the named packages are missing: as root with apt-get,
# otherwise it prints the command to run and fails.
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "installing ${missing[*]}..." >&2
        { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"; } >/dev/null 2>&1 || {
            echo "apt-get install ${missing[*]} failed" >&2
            return 1
        }
    else
        echo "missing packages; run: sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
}
