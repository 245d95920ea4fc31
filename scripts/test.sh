#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, then runs CTest with the
# environment the tests expect. Ends with CTest's summary line.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QIRRA_BUILD_DIR:-$top/build}"

"$top/scripts/setup.sh"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -m 0700 "$scratch/runtime" "$scratch/home"
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export LANG=C.UTF-8
export XDG_RUNTIME_DIR="$scratch/runtime"
export HOME="$scratch/home"
unset QIRRA_HOME XDG_DATA_HOME

cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
