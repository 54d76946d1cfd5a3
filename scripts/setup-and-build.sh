#!/usr/bin/env bash
# Installs the Debian packages the build needs (when any is missing),
# configures and builds everything (tests in the AddressSanitizer/UBSan
# build), then shows the suite reading a bundled sample file.
set -euo pipefail
cd "$(dirname "$0")/.."
PACKAGES=$(grep -v '^#' .ci/packages)
# shellcheck disable=SC2086
if ! dpkg -s $PACKAGES >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $PACKAGES >/dev/null
fi
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DQZ_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$(nproc)"
BUILD_DIR="$BUILD_DIR" bash scripts/demo.sh
