#!/usr/bin/env bash
# Builds the Debian package in a Release build of its own (programs only: no tests, no benchmarks)
# and checks it. It fails unless the package holds the four programs, their man pages, the desktop
# file and the icon, and its Depends names SQLite, OpenSSL, libpq and Qt. It then unpacks the
# package into a scratch root and runs each program's --help from there, checks each man page and
# runs `amfield-cli records export`, which needs nothing else installed. Prints the package's size,
# control fields and file list.
#   scripts/package.sh          the whole product, in build-package
#   scripts/package.sh --no-qt  without the Qt front end (AMFIELD_BUILD_QT=OFF), in
#                               build-package-noqt: no amfield, no desktop file, no icon
#   scripts/package.sh --build DIR
#                               packages the existing build DIR as it is configured (with or
#                               without Qt, as its cache says): scripts/test.sh checks the package
#                               of the build it has just tested instead of building everything again
# AMFIELD_PACKAGE_BUILD_DIR chooses another build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build_common.sh
qt=ON
existing=
case "${1:-}" in
    --no-qt) qt=OFF ;;
    --build)
        existing=${2:-}
        if [ ! -f "$existing/CMakeCache.txt" ]; then
            echo "package: $existing is no configured build directory" >&2
            exit 2
        fi
        ;;
    "") ;;
    *) echo "usage: $0 [--no-qt | --build DIR]" >&2; exit 2 ;;
esac

scripts/setup-debian.sh
start=$(date +%s)
if [ -n "$existing" ]; then
    build=$existing
    grep -q '^AMFIELD_BUILD_QT:BOOL=ON$' "$build/CMakeCache.txt" || qt=OFF
    grep -q '^AMFIELD_MAN_PAGES:BOOL=ON$' "$build/CMakeCache.txt" ||
        { echo "package: $build is configured without man pages" >&2; exit 2; }
else
    if [ $qt = ON ]; then build=${AMFIELD_PACKAGE_BUILD_DIR:-build-package}; else
        build=${AMFIELD_PACKAGE_BUILD_DIR:-build-package-noqt}; fi
    amfield_configure "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DAMFIELD_BUILD_BENCH=OFF -DAMFIELD_BUILD_QT=$qt -DAMFIELD_MAN_PAGES=ON >/dev/null
fi
cmake --build "$build" --parallel "$(amfield_jobs)"
rm -f "$build"/amfield_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/amfield_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package: expected one amfield_*.deb in $build" >&2
    exit 1
fi
deb=${debs[0]}

failures=0
fail() {
    echo "package: $*" >&2
    failures=$((failures + 1))
}

programs=(amfield-cli amfield-boxsim amfield-decode)
expected=()
if [ $qt = ON ]; then
    programs=(amfield "${programs[@]}")
    expected+=(./usr/share/applications/amfield.desktop
               ./usr/share/icons/hicolor/256x256/apps/amfield.png)
fi
for p in "${programs[@]}"; do
    expected+=("./usr/bin/$p" "./usr/share/man/man1/$p.1.gz")
done

echo "== $deb: $(du -k "$deb" | cut -f1) KiB"
dpkg-deb -I "$deb"
echo "== contents"
contents=$(dpkg-deb -c "$deb")
echo "$contents"
paths=$(awk '{ print $6 }' <<<"$contents")
for f in "${expected[@]}"; do
    grep -qxF "$f" <<<"$paths" || fail "the package lacks $f"
done
if [ $qt = OFF ] && grep -qxF ./usr/bin/amfield <<<"$paths"; then
    fail "built without Qt, the package holds ./usr/bin/amfield"
fi

# Names as Debian 12 has them; a derivative may add a suffix (libssl3t64).
depends=$(dpkg-deb -f "$deb" Depends)
needed=(libsqlite3-0 libssl3 libpq5 libstdc++6 libc6)
[ $qt = ON ] && needed+=(libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins)
for d in "${needed[@]}"; do
    pattern="(^|, )${d//+/\\+}[a-z0-9]*( |,|$)"
    grep -qE "$pattern" <<<"$depends" || fail "Depends does not name $d: $depends"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
echo "== from the unpacked package"
for p in "${programs[@]}"; do
    run=("$root/usr/bin/$p")
    [ "$p" = amfield ] && run=(env QT_QPA_PLATFORM=offscreen "${run[@]}")
    if help=$("${run[@]}" --help 2>&1) && grep -q "$p" <<<"$help"; then
        echo "$p --help: $(wc -l <<<"$help") lines"
    else
        fail "$p --help from the package failed: $help"
    fi
    page="$root/usr/share/man/man1/$p.1.gz"
    upper=$(tr '[:lower:]' '[:upper:]' <<<"$p")
    roff=$(gzip -dc "$page" 2>/dev/null) || { fail "$page is not gzip'd"; continue; }
    if grep -q "^\.TH $upper \"1\"" <<<"$roff" && grep -q '^\.SH DESCRIPTION' <<<"$roff"; then
        echo "man $p: $(wc -l <<<"$roff") lines of roff"
    else
        fail "$page is no man page of $p"
    fi
done

# The records export takes nothing from the system but the libraries in Depends: no data files,
# no environment. An empty file is opened as SQLite and found to hold no records.
: >"$root/records.sqlite"
if export=$(env -i "$root/usr/bin/amfield-cli" records export --records "$root/records.sqlite" 2>&1); then
    fail "records export of an empty file succeeded: $export"
elif ! grep -q "holds no records yet" <<<"$export"; then
    fail "records export from the package: $export"
else
    echo "amfield-cli records export: $export"
fi

if ((failures)); then
    echo "package: $failures problems with $deb" >&2
    exit 1
fi
echo "package: $deb holds ${#programs[@]} programs with their man pages; took $(($(date +%s) - start)) s"
