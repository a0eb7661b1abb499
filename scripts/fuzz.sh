#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs each for a bounded time, starting from the committed seeds in fuzz/corpus/<target>.
#
#   scripts/fuzz.sh [SECONDS]   fuzz every target SECONDS seconds (default 30)
#   scripts/fuzz.sh --ci        replay every committed seed once, then fuzz each target 10 s
#   scripts/fuzz.sh --seeds     rewrite fuzz/corpus from the builders and the emulator's encoders
#
# Environment: AMFIELD_FUZZ_BUILD_DIR (default build-fuzz), FUZZ_TARGETS (default: all).
# New inputs found go to $AMFIELD_FUZZ_BUILD_DIR/corpus/<target>, never into the source tree;
# crashing inputs to $AMFIELD_FUZZ_BUILD_DIR/artifacts/. Exit status 1 on any crash, leak,
# sanitizer report or hang (an input running over 10 s).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build_common.sh

build=${AMFIELD_FUZZ_BUILD_DIR:-build-fuzz}
targets=${FUZZ_TARGETS:-"FuzzReadLoop FuzzDecoders FuzzTextInput FuzzInboundFrame FuzzPlanReader FuzzTraceReader FuzzMoCatalogue"}
mode=fuzz
seconds=30
case "${1:-}" in
    --ci) mode=ci; seconds=10 ;;
    --seeds) mode=seeds ;;
    "") ;;
    *[!0-9]*) echo "usage: $0 [SECONDS | --ci | --seeds]" >&2; exit 2 ;;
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
status=0
summary=()
for target in $targets; do
    bin="$build/fuzz/$target"
    seeds="fuzz/corpus/$target"
    work="$build/corpus/$target"
    log="$build/$target.log"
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
    start=$(date +%s)
    if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -dict=fuzz/amfield.dict -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        "$work" "$seeds" >"$log" 2>&1; then
        result=ok
    else
        result=FAILED
        status=1
        tail -60 "$log"
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo 0)
    inputs=$(find "$work" -type f | wc -l)
    summary+=("$(printf '%-18s %-6s %12s executions in %4ss, coverage %5s, corpus %5s' \
        "$target" "$result" "$runs" "$(($(date +%s) - start))" "$cov" "$inputs")")
done
printf '%s\n' "${summary[@]}"
exit $status
