#!/usr/bin/env bash
# Nothing the operator was shown is lost: amfield-cli, burning a site plan against amfield-boxsim,
# killed with SIGKILL at random moments, KILLS times; then plan burns with no room for the records
# (a full disk where a small file system can be mounted, and a file-size limit). The checks are
# amfield-kill-test's (tests/reliability/kill_main.cpp).
#   scripts/kill_test.sh [KILLS] [SECONDS]   (default 200 kills; SECONDS bounds the kills' time)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build_common.sh
kills=${1:-200}
seconds=${2:-}
build=${AMFIELD_BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || amfield_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(amfield_jobs)" --target amfield-kill-test
killtest=$build/tests/reliability/amfield-kill-test
start=$(date +%s)

"$killtest" kills "$kills" ${seconds:+--seconds "$seconds"}

# A full disk: a 2 MiB file system of the records' own (mounting one needs root).
disk=$(mktemp -d /tmp/amfield-full-disk-XXXXXX)
if mount -t tmpfs -o size=2m amfield-records "$disk" 2>/dev/null; then
    trap 'umount "$disk" && rmdir "$disk"' EXIT
    "$killtest" full-disk "$disk"
else
    rmdir "$disk"
    echo "kill_test: no file system can be mounted here (not root): the full disk is not tried"
fi
# A file-size limit: room to open the records (their 32 KiB shared-memory index and the first
# pages of the write-ahead log), not for a plan's records.
"$killtest" file-limit 64
echo "kill_test took $(($(date +%s) - start)) s"
