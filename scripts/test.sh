#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed (AMFIELD_SKIP_SETUP=1 skips it), builds amfield and
# runs every test: the whole suite (unit, end to end against the emulator, the Qt front end
# offscreen), short forms of the kill and plan-burn endurance runs, then the sanitizer builds, a
# short fuzzing pass over the committed seeds, and the Debian package of the tested build, made
# and checked (scripts/package.sh --build).
#   scripts/test.sh           everything (what CI runs)
#   scripts/test.sh --quick   the normal build and test suite only
# The build directory is AMFIELD_BUILD_DIR (build by default). A new one is RelWithDebInfo; an
# existing one keeps its build type (and says so) unless AMFIELD_BUILD_TYPE names another.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build_common.sh
quick=0
case "${1:-}" in
    --quick) quick=1 ;;
    "") ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

scripts/setup-debian.sh
start=$(date +%s)
build=${AMFIELD_BUILD_DIR:-build}
jobs=$(amfield_jobs)
amfield_configure_kept "$build"
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
echo "test: build and suite took $(($(date +%s) - start)) s"
((quick)) && exit 0

# Short forms of the documented reliability runs (docs/reliability.md).
AMFIELD_BUILD_DIR=$build scripts/kill_test.sh 20 90
"$build/tests/reliability/amfield-endurance" --cycles 0 --minutes 0 --plan-minutes 1 --auto-minutes 1
scripts/sanitize.sh all
scripts/fuzz.sh --ci
scripts/package.sh --build "$build"
echo "test: everything took $(($(date +%s) - start)) s"
