#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Usage: scripts/deps.sh [extra package ...]
set -euo pipefail

packages=(
    build-essential g++-multilib cmake pkg-config git python3
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libsdl2-dev libsndfile1-dev libsoxr-dev libasound2-dev
    sox tmux
    clang libclang-rt-14-dev
    dosbox nasm xvfb xdotool
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Without root, apt-get runs through sudo; a machine without sudo (a minimal install has none)
# gets the command to run as root instead of a "command not found" halfway through.
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "scripts/deps.sh: these Debian packages are missing: ${missing[*]}" >&2
        echo "scripts/deps.sh: installing them needs root, and sudo is not installed; as root run:" >&2
        echo "    apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    sudo_cmd=(sudo)
fi

echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo_cmd[@]}" apt-get update -q ||
    ! "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    echo "scripts/deps.sh: could not install: ${missing[*]}" >&2
    exit 1
fi
