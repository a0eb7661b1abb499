#!/usr/bin/env bash
# Installs the Debian 12 packages amfield needs, if any is missing (needs root for apt-get).
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config libssl-dev libasio-dev libgtest-dev
          libbenchmark-dev qt6-base-dev qt6-qpa-plugins fonts-noto-cjk clang libclang-rt-14-dev
          libsqlite3-dev nlohmann-json3-dev)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "amfield: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
