#!/usr/bin/env bash
# The long run: 1,000 connect / lose / reconnect cycles, then MINUTES of random faults against
# the emulator while a scripted operator works the screens, then MINUTES more of plan burns under
# the same faults, then MINUTES of auto mode while AMs are also plugged, unplugged and swapped on
# every port, each record and outcome checked against what the emulator's AMs really stored and
# reported (tests/reliability/endurance_main.cpp).
#   scripts/endurance.sh [MINUTES] [plain|asan|both]   (default 10, both)
# plain: a normal build, which checks that descriptors, threads and resident memory do not grow;
# asan:  AddressSanitizer + UndefinedBehaviorSanitizer, which checks for any memory error or leak.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build_common.sh
minutes=${1:-10}
which=${2:-both}
common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMFIELD_BUILD_QT=OFF -DAMFIELD_BUILD_BENCH=OFF)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run() {
    local build=$1
    shift
    amfield_configure "$build" "${common[@]}" "$@" >/dev/null
    cmake --build "$build" --parallel "$(amfield_jobs)" --target amfield-endurance
    local start
    start=$(date +%s)
    "$build/tests/reliability/amfield-endurance" --cycles 1000 --minutes "$minutes"
    echo "endurance ($build) took $(($(date +%s) - start)) s"
}

if [[ $which == plain || $which == both ]]; then
    run "${AMFIELD_BUILD_DIR:-build-endurance}"
fi
if [[ $which == asan || $which == both ]]; then
    run "${AMFIELD_ASAN_BUILD_DIR:-build-asan}" -DAMFIELD_SANITIZE=address,undefined
fi
