#!/usr/bin/env bash
# Times Colvane against mutool and qpdf on the workloads of make-workloads.sh and
# prints the table (also written to DIR/results.md and DIR/results.json).
#
#   bench/run-bench.sh [--runs N] [--only NAME[,NAME…]] [--colvane BINARY] [--extra ARG] [DIR]
#
# DIR defaults to $BENCH_DIR or /tmp/colvane-bench; the workloads are made there
# first when DIR/inputs is missing. The binary defaults to build/release/colvane of
# this checkout. Not part of ./run-tests or CI.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../scripts/packages.sh
. "$here/../scripts/packages.sh"
ensure_packages python3 hyperfine mupdf-tools qpdf time

dir="${BENCH_DIR:-/tmp/colvane-bench}"
args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --runs | --only | --colvane | --extra)
        args+=("$1=$2")
        shift 2
        ;;
    -*)
        echo "unknown option $1" >&2
        exit 2
        ;;
    *)
        dir="$1"
        shift
        ;;
    esac
done
[ -f "$dir/inputs/workloads.sha256" ] || "$here/make-workloads.sh" "$dir"
exec /usr/bin/python3 "$here/bench.py" --dir "$dir" --default-colvane "$here/../build/release/colvane" "${args[@]}"
