#!/usr/bin/env bash
# Builds the fuzz targets with clang and either replays their seeds and regression
# inputs once (no argument) or fuzzes every target for SECONDS, all targets at once.
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-0}"
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCOLVANE_FUZZ=ON -DCOLVANE_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" -j "$(nproc)" || exit 1

status=0
pids=()
names=()
for bin in "$build"/*_fuzz; do
    [ -x "$bin" ] || continue
    name="$(basename "$bin" _fuzz)"
    seeds="$root/fuzz/seeds/$name"
    regressions="$root/fuzz/regressions/$name"
    mkdir -p "$seeds" "$regressions"
    log="$build/$name.log"
    if [ "$seconds" -gt 0 ]; then
        work="$build/corpus/$name"
        mkdir -p "$work" "$build/crashes/$name"
        (cd "$build/crashes/$name" && "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 "$work" "$seeds" "$regressions" >"$log" 2>&1) &
    else
        "$bin" -runs=0 -timeout=10 "$seeds" "$regressions" >"$log" 2>&1 &
    fi
    pids+=($!)
    names+=("$name")
done
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz ${names[$i]}: ok $(grep -E 'stat::number_of_executed_units|cov:' "$build/${names[$i]}.log" | tail -n 1)"
    else
        echo "fuzz ${names[$i]}: FAILED (see $build/${names[$i]}.log)"
        tail -n 30 "$build/${names[$i]}.log"
        status=1
    fi
done
exit $status
