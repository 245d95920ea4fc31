#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, then runs
#   1. the fuzz targets for a short while each (scripts/fuzz.sh --ci),
#   2. the tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
#   3. the tests as built for use,
# each with the environment the tests expect. Ends with CTest's summary line.
# Arguments go to CTest and run only the tests as built for use
# (scripts/test.sh -R VqJson).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QIRRA_BUILD_DIR:-$top/build}"
sanitized="${QIRRA_SANITIZE_BUILD_DIR:-$top/build-asan}"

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

run_ctest() {
  ctest --test-dir "$1" --output-on-failure --parallel "$(nproc)" --timeout 300 "${@:2}"
}

if (($# == 0)); then
  "$top/scripts/fuzz.sh" --ci

  cmake -S "$top" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQIRRA_SANITIZE=ON -DQIRRA_BUILD_BENCH=OFF >/dev/null
  cmake --build "$sanitized" --parallel "$(nproc)"
  # One suppression file for both runtimes, split by kind (see its comments).
  grep -E '^leak:' "$top/tests/sanitizers.supp" >"$scratch/lsan.supp" || true
  grep -vE '^(leak:|#|$)' "$top/tests/sanitizers.supp" >"$scratch/ubsan.supp" || true
  echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0" \
  LSAN_OPTIONS="suppressions=$scratch/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="suppressions=$scratch/ubsan.supp:halt_on_error=1:print_stacktrace=1" \
    run_ctest "$sanitized"
  echo "== tests as built for use"
fi

run_ctest "$build" "$@"
