#!/usr/bin/env bash
# Installs every Debian package the project needs, then configures and builds.
# Idempotent: apt is touched only when a package is missing.
set -euo pipefail

packages=(
  # toolchain, tests, benchmarks, fuzzing
  g++ cmake ninja-build pkg-config git clang libclang-rt-14-dev clang-format python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-webengine-dev qt6-webchannel-dev
  qt6-multimedia-dev qt6-image-formats-plugins qt6-l10n-tools qt6-tools-dev libgl-dev
  # stores, JSON, archives, signatures, TLS
  libsqlcipher-dev rapidjson-dev libarchive-dev libsodium-dev libssl-dev openssl
  # voice cast
  libopus-dev libspeexdsp-dev libpulse-dev libasio-dev
  pulseaudio pulseaudio-utils libasound2-plugins
  # desktop
  libx11-dev libxss-dev xvfb xauth fonts-noto-cjk fonts-nanum fonts-noto-color-emoji p7zip-full
  # the unpacking benchmark's baseline (bsdtar)
  libarchive-tools
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "${1:-}" = "--packages-only" ] && exit 0

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QIRRA_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QIRRA_BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
