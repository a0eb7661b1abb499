#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers (Qt front end off):
#   build-asan: every test, AddressSanitizer + UndefinedBehaviorSanitizer (leaks checked at exit);
#   build-tsan: the transport, link, screen and reliability tests, ThreadSanitizer.
# No suppressions: any report fails the run. Prints the time each half took.
#   scripts/sanitize.sh [asan|tsan|all]   (default all)
# Environment: AMFIELD_ASAN_BUILD_DIR, AMFIELD_TSAN_BUILD_DIR override the build directories.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build_common.sh
which=${1:-all}
jobs=$(amfield_jobs)
common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMFIELD_BUILD_QT=OFF -DAMFIELD_BUILD_BENCH=OFF)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

if [[ $which == all || $which == asan ]]; then
    start=$(date +%s)
    build=${AMFIELD_ASAN_BUILD_DIR:-build-asan}
    amfield_configure "$build" "${common[@]}" -DAMFIELD_SANITIZE=address,undefined >/dev/null
    cmake --build "$build" --parallel "$jobs"
    ctest --test-dir "$build" --output-on-failure -j"$jobs"
    echo "sanitize: address,undefined took $(($(date +%s) - start)) s"
fi

if [[ $which == all || $which == tsan ]]; then
    start=$(date +%s)
    build=${AMFIELD_TSAN_BUILD_DIR:-build-tsan}
    amfield_configure "$build" "${common[@]}" -DAMFIELD_SANITIZE=thread >/dev/null
    cmake --build "$build" --parallel "$jobs" --target transport_tests link_tests screens_tests screens_e2e_tests \
        reliability_tests
    # The tests of these folders only: the transport's threads and everything end to end.
    for dir in transport link screens reliability; do
        ctest --test-dir "$build/tests/$dir" --output-on-failure -j"$jobs"
    done
    echo "sanitize: thread took $(($(date +%s) - start)) s"
fi
