#!/usr/bin/env bash
# Refreshes docs/screenshots/: builds amfield-screenshots, which runs the handset offscreen against
# its in-process burner box and visits every screen, saving one PNG per screen, and in English and in
# Chinese the AM state screen, the self-check table, a refused field and the link-failure alert. Run it whenever the look
# changes and commit the PNGs.
#   scripts/screenshots.sh [BUILD_DIR]      (default: build-screenshots)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/build_common.sh
. "$root/scripts/build_common.sh"
build="${1:-$root/build-screenshots}"
out="$root/docs/screenshots"

if [ ! -f "$build/CMakeCache.txt" ]; then
    amfield_configure "$build" -DAMFIELD_BUILD_QT=ON >/dev/null
fi
cmake --build "$build" --target amfield-screenshots --parallel "$(amfield_jobs)"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# Twice the handset's pixel density, so that the pictures stay sharp on a high-density display.
shoot() {
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR="${AMFIELD_SCREENSHOT_SCALE:-2}" \
        timeout 180 "$build/apps/qt/amfield-screenshots" "$tmp" "$@"
}
shoot
# In English and in Chinese: the AM state screen, the self-check table, a refused field and the
# link-failure alert.
for lang in en zh; do
    mkdir -p "$tmp/$lang"
    (tmp="$tmp/$lang" && shoot --lang "$lang")
done

mkdir -p "$out"
rm -f "$out"/*.png
cp "$tmp"/*.png "$out"/
for lang in en zh; do
    cp "$tmp/$lang/$lang-01-am-state.png" "$tmp/$lang/$lang-04-check-result.png" \
        "$tmp/$lang/$lang-08-form-error.png" "$tmp/$lang/$lang-12-link-failure.png" "$out"/
done
echo "screenshots: $(ls "$out" | wc -l) pictures in ${out#$root/}"
