#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs each for a bounded time or number of executions, starting from the committed seeds in
# fuzz/corpus/<target>.
#
#   scripts/fuzz.sh [SECONDS]   fuzz every target SECONDS seconds (default 30)
#   scripts/fuzz.sh --ci        replay every committed seed once, then fuzz each target 10 s
#   scripts/fuzz.sh --long [RUNS]
#                               fuzz every target for RUNS executions (default 20000000), one
#                               after another at low priority (nice 10); for the documented runs
#   scripts/fuzz.sh --seeds     rewrite fuzz/corpus from the builders and the emulator's encoders
#
# Environment: AMFIELD_FUZZ_BUILD_DIR (default build-fuzz), FUZZ_TARGETS (default: all),
# FUZZ_SEED (libFuzzer's -seed; default: a new one per run).
# New inputs found go to $AMFIELD_FUZZ_BUILD_DIR/corpus/<target>, never into the source tree;
# crashing inputs to $AMFIELD_FUZZ_BUILD_DIR/artifacts/. Exit status 1 on any crash, leak,
# sanitizer report or hang (an input running over 10 s). Each target's summary line gives its
# executions, wall and CPU time, executions per wall and per CPU second (the second is what an
# idle core would give on a loaded machine), libFuzzer's coverage (cov: edges, ft: features), the
# peak resident memory and the corpus size; the full log is $AMFIELD_FUZZ_BUILD_DIR/<target>.log
# (<target>.long.log for --long).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build_common.sh

build=${AMFIELD_FUZZ_BUILD_DIR:-build-fuzz}
targets=${FUZZ_TARGETS:-"FuzzReadLoop FuzzDecoders FuzzTextInput FuzzInboundFrame FuzzPlanReader FuzzTraceReader FuzzMoCatalogue"}
mode=fuzz
seconds=30
runs=20000000
usage="usage: $0 [SECONDS | --ci | --long [RUNS] | --seeds]"
case "${1:-}" in
    --ci) mode=ci; seconds=10 ;;
    --long)
        mode=long
        case "${2:-}" in
            "") ;;
            *[!0-9]*) echo "$usage" >&2; exit 2 ;;
            *) runs=$2 ;;
        esac
        ;;
    --seeds) mode=seeds ;;
    "") ;;
    *[!0-9]*) echo "$usage" >&2; exit 2 ;;
    *) seconds=$1 ;;
esac

export CXX=${CXX:-clang++}  # libFuzzer needs clang; read when the build directory is made
amfield_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMFIELD_FUZZ=ON \
    -DAMFIELD_BUILD_QT=OFF -DAMFIELD_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --parallel "$(amfield_jobs)" --target make_seeds $targets

if [[ $mode == seeds ]]; then
    rm -rf fuzz/corpus
    "$build/fuzz/make_seeds" fuzz/corpus
    exit 0
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/artifacts"
budget=(-max_total_time="$seconds")
runner=()
if [[ $mode == long ]]; then
    budget=(-runs="$runs")
    runner=(nice -n 10)
fi
[[ -n ${FUZZ_SEED:-} ]] && budget+=(-seed="$FUZZ_SEED")
# One of libFuzzer's closing statistics (-print_final_stats) from the log $1.
final_stat() { grep -o "stat::$2: *[0-9]*" "$1" | grep -o '[0-9]*$' || echo 0; }
TIMEFORMAT='%R %U %S'  # what `time` writes: wall, user and system seconds
status=0
summary=()
for target in $targets; do
    bin="$build/fuzz/$target"
    seeds="fuzz/corpus/$target"
    work="$build/corpus/$target"
    # A long run keeps logs of its own: a short run in the same build directory meanwhile
    # (the CI one) would write over them.
    log="$build/$target.log"
    [[ $mode == long ]] && log="$build/$target.long.log"
    mkdir -p "$work"
    if [[ $mode == ci ]]; then
        # Every committed seed once: a seed that crashes fails at once, with its name.
        if ! "$bin" -runs=0 "$seeds" >"$build/$target.replay.log" 2>&1; then
            tail -40 "$build/$target.replay.log"
            echo "$target: a committed seed fails" >&2
            status=1
            continue
        fi
    fi
    result=ok
    { time ${runner[@]+"${runner[@]}"} "$bin" "${budget[@]}" -timeout=10 -rss_limit_mb=2048 \
        -max_len=4096 -dict=fuzz/amfield.dict -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" "$work" "$seeds" >"$log" 2>&1; } \
        2>"${log%.log}.time" || result=FAILED
    if [[ $result == FAILED ]]; then
        status=1
        tail -60 "$log"
    fi
    read -r wall user sys <"${log%.log}.time"
    coverage=$(grep -E '^#[0-9]+' "$log" | grep -o 'cov: [0-9]* ft: [0-9]*' | tail -1 || true)
    summary+=("$(awk -v t="$target" -v r="$result" -v n="$(final_stat "$log" number_of_executed_units)" \
        -v w="$wall" -v c="$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" \
        -v cov="${coverage:-cov: 0 ft: 0}" -v m="$(final_stat "$log" peak_rss_mb)" \
        -v k="$(find "$work" -type f | wc -l)" 'BEGIN {
            printf "%-16s %-6s %9d executions in %7.1f s (CPU %7.1f s), %6.0f/s (%6.0f per CPU s), %s, peak RSS %4d MB, corpus %d\n",
                t, r, n, w, c, (w > 0 ? n / w : 0), (c > 0 ? n / c : 0), cov, m, k }')")
    [[ $mode == long ]] && echo "${summary[-1]}"
done
printf '%s\n' "${summary[@]}"
exit $status
