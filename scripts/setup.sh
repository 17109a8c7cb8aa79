#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and run both builds. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build
  g++-powerpc-linux-gnu qemu-user binutils-multiarch binutils-dev
  binutils-powerpc-linux-gnu binutils-source
  googletest libgtest-dev libbenchmark-dev
  tshark libss7-dev
  iproute2 python3-scapy iputils-arping iputils-ping netcat-openbsd libusrsctp-dev
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
