#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed (AMFIELD_SKIP_SETUP=1 skips it), builds amfield
# and starts it against the built-in burner-box emulator, or with the options given (e.g. --box
# 192.168.4.1). Without a display it starts the terminal front end, amfield-cli, instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build_common.sh
scripts/setup-debian.sh
build=${AMFIELD_BUILD_DIR:-build}
amfield_configure_kept "$build" >/dev/null
if [ $# -eq 0 ]; then set -- --demo; fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    cmake --build "$build" --target amfield --parallel "$(amfield_jobs)"
    exec "$build/apps/qt/amfield" "$@"
fi
echo "amfield: no display here; starting the terminal front end (type help)" >&2
cmake --build "$build" --target amfield-cli --parallel "$(amfield_jobs)"
exec "$build/apps/console/amfield-cli" "$@"
