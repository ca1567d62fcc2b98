#!/usr/bin/env bash
# Builds the Debian package of the tree out of the tree, in build/deb/, and checks the
# .deb with lintian. The package build runs the test suite of its own (shared-library)
# build, so this takes several minutes. COLVANE_JOBS caps the parallel jobs.
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1
jobs="${COLVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
. "$root/scripts/packages.sh"
ensure_packages dpkg-dev debhelper lintian fakeroot python3-pikepdf $BUILD_PACKAGES \
    $TEST_PACKAGES || exit 1

version="$(dpkg-parsechangelog -l debian/changelog -S Version)" || exit 1
out="$root/build/deb"
rm -rf "$out"
mkdir -p "$out/colvane-$version" || exit 1
# The files git tracks or would track, as they are now: the build never writes into the
# tree, and nothing ignored (earlier builds) goes in.
git ls-files -z -c -o --exclude-standard |
    tar --null -T - -cf - | tar -xf - -C "$out/colvane-$version" || exit 1

echo "== dpkg-buildpackage in $out"
(cd "$out/colvane-$version" && dpkg-buildpackage -us -uc -b -j"$jobs") >"$out/build.log" 2>&1 || {
    tail -n 60 "$out/build.log"
    echo "PACKAGE BUILD FAILED (log: $out/build.log)"
    exit 1
}
deb="$(ls "$out"/colvane_"$version"_*.deb)"
echo "== lintian $deb"
lintian --fail-on error --display-info "$deb" || {
    echo "LINTIAN REPORTS ERRORS"
    exit 1
}
echo "package built: $deb"
