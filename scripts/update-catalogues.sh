#!/usr/bin/env bash
# Extracts every operator text from the sources into build/po/amfield.pot and merges it into
# po/en.po and po/zh.po: new texts come in untranslated (ctest's "Catalogues" names them until
# they are translated), texts gone from the sources are dropped.
#   scripts/update-catalogues.sh [BUILD_DIR]      (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target amfield_pot
for po in "$root"/po/*.po; do
    msgmerge --quiet --update --backup=none --no-fuzzy-matching "$po" "$build/po/amfield.pot"
    msgattrib --no-obsolete --output-file="$po" "$po"
    echo "merged ${po#$root/}"
done
