#!/usr/bin/env bash
# Makes the benchmark workloads from the pdfTeX documents that Debian's TeX Live
# documentation packages ship, cut and rewritten by qpdf with --deterministic-id, so
# that the same package versions give the same bytes (workloads.sha256 records them).
#
#   bench/make-workloads.sh [DIR]      # DIR defaults to $BENCH_DIR or /tmp/colvane-bench
#
# Layout under DIR/inputs:
#   small800/      800 five-page files s0001.pdf … (classic cross-reference tables)
#   small200/      the first 200 of them (hard links), small50/ the first 50
#   small200-objstm/  the 200 rewritten with object streams and cross-reference streams
#   large4/        4 files of 1,200 pages; large4-objstm/ the same with object streams
#   big1000/       one file of 1,000 pages (page picks and the split)
#   outlines200/   200 short whole documents that keep their outlines and named
#                  destinations (122 documents, the first 78 a second time)
#   twenty/        twenty copies of the small file closest to 227 KB, t01.pdf … t20.pdf
#   gs40/          pages 1-40 of big1000 rewritten by Ghostscript's pdfwrite
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../scripts/packages.sh
. "$here/../scripts/packages.sh"
ensure_packages qpdf poppler-utils ghostscript texlive-latex-base-doc texlive-latex-recommended-doc

dir="${1:-${BENCH_DIR:-/tmp/colvane-bench}}"
in="$dir/inputs"
jobs="${BENCH_JOBS:-6}"
log="$dir/make-workloads.log" # qpdf's warnings about the sources
docs=/usr/share/doc/texlive-doc
export LC_ALL=C

rm -rf "$in"
mkdir -p "$in"/{small800,small200,small50,small200-objstm,large4,large4-objstm,big1000,outlines200,twenty,gs40}
work="$in/.work"
mkdir -p "$work"
: >"$log"

# Every pdfTeX document with its page count, in path order.
find "$docs" -name '*.pdf' | sort | while read -r f; do
    info="$(pdfinfo "$f" 2>/dev/null)" || continue
    grep -q '^Producer:.*pdfTeX' <<<"$info" || continue
    pages="$(awk '/^Pages:/ {print $2}' <<<"$info")"
    echo "$pages $f"
done >"$work/sources.txt"

# Five-page cuts, round robin: pages 1-5 of every document of at least 5 pages, then
# pages 6-10 of every one of at least 10, and so on. More are cut than needed: the first
# 800 that qpdf --check finds clean are kept, so that a warning in Colvane's output
# cannot come from its input.
awk -v want=850 '
    { pages[NR] = $1; name[NR] = $2 }
    END {
        n = 0
        for (k = 0; n < want; k++) {
            found = 0
            for (i = 1; i <= NR && n < want; i++)
                if (pages[i] >= 5 * (k + 1)) {
                    n++; found = 1
                    printf "%s/c%04d.pdf %s %d-%d\n", dir, n, name[i], 5 * k + 1, 5 * k + 5
                }
            if (!found) break
        }
    }' dir="$work" "$work/sources.txt" >"$work/cuts.txt"

cut_pages() { # output source range [qpdf options...]
    local out="$1" src="$2" range="$3"
    shift 3
    qpdf --warning-exit-0 --empty --pages "$src" "$range" -- --deterministic-id "$@" "$out" 2>>"$log"
}
export -f cut_pages
export log

clean() { qpdf --check "$1" >/dev/null 2>&1; }
export -f clean

echo "cutting the small files..." >&2
xargs -P "$jobs" -L 1 bash -c 'cut_pages "$0" "$1" "$2" --object-streams=disable' <"$work/cuts.txt"
cut -d' ' -f1 "$work/cuts.txt" | xargs -P "$jobs" -I{} bash -c 'clean {} || rm {}'
n=0
while read -r cutFile source range; do
    [ -f "$cutFile" ] && [ "$n" -lt 800 ] || continue
    n=$((n + 1))
    name="$(printf 's%04d.pdf' "$n")"
    mv "$cutFile" "$in/small800/$name"
    echo "small800/$name $source $range"
done <"$work/cuts.txt" >"$work/small.txt"
[ "$n" -eq 800 ] || { echo "fewer than 800 clean five-page cuts" >&2; exit 1; }

for i in $(seq -f %04g 1 200); do ln "$in/small800/s$i.pdf" "$in/small200/s$i.pdf"; done
for i in $(seq -f %04g 1 50); do ln "$in/small800/s$i.pdf" "$in/small50/s$i.pdf"; done
echo "rewriting 200 small files with object streams..." >&2
ls "$in/small200" | xargs -P "$jobs" -I{} \
    qpdf --warning-exit-0 --deterministic-id --object-streams=generate "$in/small200/{}" "$in/small200-objstm/{}" 2>>"$log"

# The three documents of more than 1,200 pages; the largest gives two different cuts.
src2e="$docs/latex/base/source2e.pdf"
lwarp="$docs/latex/lwarp/lwarp.pdf"
src3="$docs/latex/l3kernel/source3.pdf"
echo "cutting the large files..." >&2
{
    echo "$in/large4/l1.pdf $src2e 1-1200"
    echo "$in/large4/l2.pdf $lwarp 1-1200"
    echo "$in/large4/l3.pdf $src3 1-1200"
    echo "$in/large4/l4.pdf $src3 412-1611"
    echo "$in/big1000/b1000.pdf $src2e 1-1000"
} | xargs -P "$jobs" -L 1 bash -c 'cut_pages "$0" "$1" "$2" --object-streams=disable'
ls "$in/large4" | xargs -P "$jobs" -I{} \
    qpdf --warning-exit-0 --deterministic-id --object-streams=generate "$in/large4/{}" "$in/large4-objstm/{}" 2>>"$log"

# Whole documents of 4 to 12 pages that have an outline and a /Dests name tree.
echo "choosing documents with outlines and named destinations..." >&2
awk '$1 >= 4 && $1 <= 12 {print $2}' "$work/sources.txt" | while read -r f; do
    # grep -c reads to the end: qpdf must not die of a closed pipe under pipefail.
    [ "$(qpdf --json=2 --json-key=outlines "$f" 2>/dev/null | grep -c '"object"')" -gt 0 ] || continue
    [ "$(qpdf --object-streams=disable "$f" - 2>/dev/null | grep -ac '/Dests')" -gt 0 ] || continue
    echo "$f"
done >"$work/outlined.txt"
count="$(wc -l <"$work/outlined.txt")"
[ "$count" -gt 0 ] || { echo "no document with outlines and named destinations" >&2; exit 1; }
for i in $(seq 1 200); do
    printf '%s/outlines200/o%04d.pdf %s\n' "$in" "$i" "$(sed -n "$(((i - 1) % count + 1))p" "$work/outlined.txt")"
done | xargs -P "$jobs" -L 1 bash -c \
    'qpdf --warning-exit-0 --deterministic-id --object-streams=disable "$1" "$0" 2>>"$log"'

# Twenty copies of one file (copies, not links: the same bytes under other names).
one="$(cd "$in/small800" && stat -c '%s %n' -- *.pdf |
    awk '{d = $1 - 227000; if (d < 0) d = -d; if (best == "" || d < bestD) {best = $2; bestD = d}} END {print best}')"
for i in $(seq -f %02g 1 20); do cp "$in/small800/$one" "$in/twenty/t$i.pdf"; done
echo "twenty/t01.pdf … t20.pdf copies of small800/$one" >>"$work/small.txt"

# A file as Ghostscript writes it: every page's resources its own, the fonts shared.
# The date is fixed by SOURCE_DATE_EPOCH; the /ID, made of the clock, is set to a fixed
# one of the same length, so that no offset moves.
echo "rewriting 40 pages with Ghostscript..." >&2
SOURCE_DATE_EPOCH=0 gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dFirstPage=1 -dLastPage=40 \
    -sOutputFile="$in/gs40/g40.pdf" "$in/big1000/b1000.pdf"
perl -pi -e 's/\/ID \[<[0-9A-Fa-f]{32}><[0-9A-Fa-f]{32}>\]/"\/ID [<" . "0" x 32 . "><" . "0" x 32 . ">]"/e' \
    "$in/gs40/g40.pdf"
echo "gs40/g40.pdf big1000/b1000.pdf 1-40 through $(gs --version | head -1 | sed 's/^/Ghostscript /')" >>"$work/small.txt"

for f in "$in"/large4/*.pdf "$in"/large4-objstm/*.pdf "$in"/big1000/*.pdf "$in"/outlines200/*.pdf \
    "$in"/small200-objstm/*.pdf "$in"/gs40/*.pdf; do
    clean "$f" || { echo "qpdf --check finds fault with $f" >&2; exit 1; }
done

# What the workloads were made from, and their bytes, for a later run to compare.
{
    dpkg-query -W qpdf ghostscript texlive-latex-base-doc texlive-latex-recommended-doc
    cat "$work/small.txt"
} >"$in/sources.txt"
(cd "$in" && find . -name '*.pdf' -not -path './.work/*' | sort | xargs sha256sum) >"$in/workloads.sha256"
rm -rf "$work"
du -sh --apparent-size "$in"/* | sed "s|$in/||" >&2
echo "workloads in $in" >&2
