#!/usr/bin/env bash
# Records what a colvane binary does with every corpus file (whole merges, page
# selections, splits, the whole corpus at once): console text, standard error, exit
# value and the bytes of every output. Two records can then be compared with diff -r,
# to show that a change leaves outputs byte for byte as they were. Encrypted outputs
# take their /ID, and so every encrypted byte, from the clock and from strong random
# bytes: with faketime (Debian's package of that name) installed every run sees the same
# time, and a build made with -DCOLVANE_FIXED_RANDOM=ON draws its random bytes from a
# fixed sequence, so that encrypted outputs compare too. faketime reaches dynamically
# linked programs only: a static binary is refused; compare a build made with
#   -DCOLVANE_STATIC=OFF -DCOLVANE_FIXED_RANDOM=ON -DCOLVANE_TESTS=OFF
#   scripts/compare-outputs.sh BINARY RECORD_DIR [CORPUS_DIR]
set -u
bin="$(realpath "$1")"
record="$(realpath -m "$2")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
corpus="$(realpath "${3:-$root/tests/corpus}")"
rm -rf "$record"
mkdir -p "$record"
work="$(mktemp -d /tmp/colvane-compare-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
cp "$corpus"/*.pdf "$work/in/"

clock=()
command -v faketime >/dev/null && clock=(faketime -f "@2026-01-01 00:00:00")
if ! ldd "$bin" >/dev/null 2>&1; then
    echo "$bin is linked statically: faketime cannot fix its clock and encrypted outputs would differ from run to run; build with -DCOLVANE_STATIC=OFF" >&2
    exit 2
fi
[ ${#clock[@]} -gt 0 ] || echo "warning: faketime is not installed; encrypted outputs will differ from run to run" >&2

# One run: its console, standard error, exit value and every PDF it left.
run() {
    local name="$1"
    shift
    local dir="$work/run"
    rm -rf "$dir"
    mkdir -p "$dir"
    ln -s "$work/in" "$dir/in"
    (cd "$dir" && timeout 120 "${clock[@]}" "$bin" "$@" >"$record/$name.out" 2>"$record/$name.err")
    echo "$?" >"$record/$name.rc"
    local f
    for f in "$dir"/*.pdf; do
        [ -e "$f" ] || continue
        md5sum <"$f" | cut -d' ' -f1 >"$record/$name.$(basename "$f").md5"
    done
}

for path in "$corpus"/*.pdf; do
    file="$(basename "$path")"
    run "$file.whole" -bin/ "-M$file" -dout.pdf
    run "$file.select" -bin/ "-M$file" -dout.pdf '-p1-2 L 3-1'
    run "$file.reverse" -bin/ "-M$file" -dout.pdf '-p-*'
    run "$file.split" -bin/ "-M$file" -dpart.pdf -lP2
done
run corpus.whole -bin/ '-M*.pdf' -dall.pdf
run corpus.select -bin/ '-M*.pdf' -dall.pdf -p2-L
run corpus.split -bin/ '-M*.pdf' -dpart.pdf -lP7
echo "recorded $(ls "$record" | wc -l) facts in $record"
