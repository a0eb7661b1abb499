#!/usr/bin/env bash
# Refreshes docs/screenshots/: builds amfield-screenshots, which runs the handset offscreen against
# its in-process burner box and visits every screen, saving one PNG per screen, and in English and in
# Chinese the AM state screen, the self-check result, a refused field, the link-failure alert, the
# plan screen (also on the smallest phone window, with the export's alert there) and the site's
# dashboard. Run it whenever the look changes and commit the PNGs. The site report's picture
# (31-site-report.png, headless Chromium: docs/records.md) is kept as it is.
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
# In English and in Chinese: the AM state screen, a refused field, the link-failure alert and the plan.
for lang in en zh; do
    mkdir -p "$tmp/$lang"
    (tmp="$tmp/$lang" && shoot --lang "$lang")
done

mkdir -p "$out"
find "$out" -maxdepth 1 -name '*.png' ! -name '31-site-report.png' -delete
cp "$tmp"/*.png "$out"/
for lang in en zh; do
    for shot in 01-am-state 04-check-result 08-form-error 12-link-failure 22-plan 29-small-plan \
        30-small-export 34-dashboard-verified-failed; do
        cp "$tmp/$lang/$lang-$shot.png" "$out"/
    done
done
echo "screenshots: $(ls "$out" | wc -l) pictures in ${out#$root/}"
