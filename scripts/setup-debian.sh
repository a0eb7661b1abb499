#!/usr/bin/env bash
# Installs the Debian 12 packages amfield needs, if any is missing (apt-get, as root or through
# sudo). AMFIELD_SKIP_SETUP=1 skips it. On a system that is not Debian it installs nothing: it
# says so, lists what the build expects to find, and succeeds.
# help2man makes the man pages; dpkg-dev (dpkg-shlibdeps) and file let CPack state the Debian
# package's library dependencies.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config libssl-dev libasio-dev libgtest-dev
          libbenchmark-dev qt6-base-dev qt6-qpa-plugins fonts-noto-cjk clang libclang-rt-14-dev
          locales libsqlite3-dev nlohmann-json3-dev libutfcpp-dev help2man dpkg-dev file
          gettext libpq-dev postgresql)

if [ "${AMFIELD_SKIP_SETUP:-0}" = 1 ]; then
    echo "amfield: AMFIELD_SKIP_SETUP=1: packages not checked" >&2
    exit 0
fi

not_debian() {
    echo "amfield: $1: not installing any package." >&2
    echo "amfield: the build expects these to be present (Debian names): ${packages[*]}" >&2
    echo "amfield: (AMFIELD_SKIP_SETUP=1 skips this check)" >&2
    exit 0
}

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    not_debian "no dpkg-query or apt-get on this system"
fi
os_id="" os_like="" os_version="" os_name="an unknown system"
if [ -r /etc/os-release ]; then
    # shellcheck disable=SC1091
    os_id=$(. /etc/os-release && echo "${ID:-}")
    os_like=$(. /etc/os-release && echo "${ID_LIKE:-}")
    os_version=$(. /etc/os-release && echo "${VERSION_ID:-}")
    os_name=$(. /etc/os-release && echo "${PRETTY_NAME:-${ID:-unknown}}")
fi
derivative=0
case " $os_id $os_like " in
    *" debian "*) ;;
    *) not_debian "this is $os_name, not Debian (/etc/os-release)" ;;
esac
if [ "$os_id" != debian ] || [ "$os_version" != 12 ]; then
    derivative=1
    echo "amfield: this is $os_name: trying Debian 12's package names" >&2
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "amfield: missing ${missing[*]}; installing them needs root (or sudo)" >&2
        exit 1
    fi
    sudo_cmd=(sudo)
fi
echo "amfield: installing ${missing[*]}"
# env: sudo does not pass the caller's environment on.
if ${sudo_cmd[@]+"${sudo_cmd[@]}"} apt-get update -qq &&
    ${sudo_cmd[@]+"${sudo_cmd[@]}"} env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        --no-install-recommends "${missing[@]}"; then
    exit 0
fi
if ((derivative)); then
    echo "amfield: apt-get could not install ${missing[*]} under these names on $os_name;" \
        "going on, expecting them (or their equivalents) to be present" >&2
    exit 0
fi
echo "amfield: apt-get could not install ${missing[*]}" >&2
exit 1
