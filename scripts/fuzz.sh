#!/usr/bin/env bash
# Builds the fuzz targets with clang and either replays their seeds and regression
# inputs once (SECONDS 0 or absent) or fuzzes every target for SECONDS, all targets
# at once. Further arguments name the targets to run (default: all of them).
# FUZZ_FORK=N runs N fuzzing processes per target (libFuzzer -fork) in a session.
# At the end of a session each target's line shows its coverage (cov:, ft:), the
# size of its corpus and its executions per second. (With -fork, cov: and ft: count
# what all the jobs reached together and are larger than those of a single process.)
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-0}"
shift || true
only=("$@")
fork="${FUZZ_FORK:-0}"
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCOLVANE_FUZZ=ON -DCOLVANE_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" -j "${COLVANE_JOBS:-$(nproc)}" >"$build/build.log" 2>&1 || {
    tail -n 40 "$build/build.log"
    exit 1
}

# One allocation above this is a finding: it is larger than anything the decoding cap
# (256 MiB per stream) allows, so only a length or count taken from the input unchecked
# asks for it. The process as a whole keeps the larger -rss_limit_mb.
malloc_limit=320

# Leaks are faults too; a slow unit is reported as a hang.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

wanted() {
    [ ${#only[@]} -eq 0 ] && return 0
    local n
    for n in "${only[@]}"; do [ "$n" = "$1" ] && return 0; done
    return 1
}

status=0
pids=()
names=()
for bin in "$build"/*_fuzz; do
    [ -x "$bin" ] || continue
    name="$(basename "$bin" _fuzz)"
    wanted "$name" || continue
    seeds="$root/fuzz/seeds/$name"
    regressions="$root/fuzz/regressions/$name"
    mkdir -p "$seeds" "$regressions"
    log="$build/$name.log"
    crashes="$build/crashes/$name"
    mkdir -p "$crashes"
    dict=()
    [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
    if [ "$seconds" -gt 0 ]; then
        work="$build/corpus/$name"
        mkdir -p "$work"
        rm -f "$crashes"/crash-* "$crashes"/leak-* "$crashes"/timeout-* "$crashes"/oom-* "$crashes"/slow-unit-*
        extra=()
        [ "$fork" -gt 0 ] && extra=(-fork="$fork" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
        (cd "$crashes" && "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -malloc_limit_mb="$malloc_limit" \
            -artifact_prefix="$crashes/" -close_fd_mask=3 -print_final_stats=1 "${dict[@]}" "${extra[@]}" \
            "$work" "$seeds" "$regressions" >"$log" 2>&1) &
    else
        (cd "$crashes" && "$bin" -runs=0 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb="$malloc_limit" \
            -artifact_prefix="$crashes/" -close_fd_mask=3 "$seeds" "$regressions" >"$log" 2>&1) &
    fi
    pids+=($!)
    names+=("$name")
done

# "cov: 812 ft: 2310 corp: 140 exec/s: 950" from the last status line and the final stats.
summary() {
    local log="$1" last rate cov ft corp runs seconds
    last="$(grep -aE '^#[0-9]+.*cov: ' "$log" | tail -n 1)"
    cov="$(echo "$last" | grep -oE 'cov: [0-9]+' | awk '{print $2}')"
    ft="$(echo "$last" | grep -oE 'ft: [0-9]+' | awk '{print $2}')"
    corp="$(echo "$last" | grep -oE 'corp: [0-9]+' | awk '{print $2}')"
    runs="$(echo "$last" | grep -oE '^#[0-9]+' | tr -d '#')"
    rate="$(grep -aE 'stat::average_exec_per_sec' "$log" | tail -n 1 | awk '{print $2}')"
    # -fork prints no final stats: the average is the runs over the time spent.
    seconds="$(echo "$last" | grep -oE 'time: [0-9]+s' | grep -oE '[0-9]+')"
    if [ -z "$rate" ] && [ -n "$seconds" ] && [ "$seconds" -gt 0 ]; then rate=$((runs / seconds)); fi
    [ -z "$rate" ] && rate="$(echo "$last" | grep -oE 'exec/s:? [0-9]+' | awk '{print $2}')"
    echo "cov: ${cov:-?} ft: ${ft:-?} corp: ${corp:-?} runs: ${runs:-?} exec/s: ${rate:-?}"
}

for i in "${!pids[@]}"; do
    name="${names[$i]}"
    log="$build/$name.log"
    failed=0
    wait "${pids[$i]}" || failed=1
    # With -fork a crash does not end the session; its artifact is the evidence.
    if [ "$seconds" -gt 0 ] && ls "$build/crashes/$name"/{crash,leak,timeout,oom}-* >/dev/null 2>&1; then
        failed=1
    fi
    if [ $failed -eq 0 ]; then
        echo "fuzz $name: ok $(summary "$log")"
    else
        echo "fuzz $name: FAILED $(summary "$log") (see $log and $build/crashes/$name)"
        grep -aE 'ERROR|SUMMARY|==[0-9]+==' "$log" | head -n 5
        grep -aE '^    #[0-9]+ ' "$log" | head -n 12
        status=1
    fi
done
exit $status
