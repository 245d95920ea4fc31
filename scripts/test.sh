#!/usr/bin/env bash
# Runs every test: installs what is missing, then
#   1. builds the fuzz targets and runs each for a short while (scripts/fuzz.sh --ci),
#   2. builds with AddressSanitizer and UndefinedBehaviorSanitizer (clang,
#      build-asan/) and runs the tests there,
#   3. builds for use (build/) and runs the tests there,
# each with the environment the tests expect. Every stage prints its wall and
# processor time; the run ends with CTest's summary line and the totals.
# Arguments go to CTest and run only the tests as built for use
# (scripts/test.sh -R VqJson).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QIRRA_BUILD_DIR:-$top/build}"
sanitized="${QIRRA_SANITIZE_BUILD_DIR:-$top/build-asan}"
source "$top/scripts/stage.sh"

echo "== machine: $(nproc) processors, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)"
start="$(stage_clock)"
stage setup "$top/scripts/setup.sh" --packages-only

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

build_sanitized() {
  cmake -S "$top" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQIRRA_SANITIZE=ON -DQIRRA_BUILD_BENCH=OFF >/dev/null
  cmake --build "$sanitized" --parallel "$(nproc)"
}

run_sanitized_tests() {
  # One suppression file for both runtimes, split by kind (see its comments).
  grep -E '^leak:' "$top/tests/sanitizers.supp" >"$scratch/lsan.supp" || true
  grep -vE '^(leak:|#|$)' "$top/tests/sanitizers.supp" >"$scratch/ubsan.supp" || true
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0" \
    LSAN_OPTIONS="suppressions=$scratch/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="suppressions=$scratch/ubsan.supp:halt_on_error=1:print_stacktrace=1" \
    run_ctest "$sanitized"
}

if (($# == 0)); then
  "$top/scripts/fuzz.sh" --ci
  stage "sanitizer build" build_sanitized
  echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  stage "sanitizer tests" run_sanitized_tests
fi

# setup.sh configures and builds build/ as the main job uses it.
stage "build for use" env QIRRA_BUILD_DIR="$build" "$top/scripts/setup.sh"
echo "== tests as built for use"
stage tests run_ctest "$build" "$@"
echo "$start $(stage_clock)" | awk -v cores="$(nproc)" '{
  printf "== all stages: %.0f s wall, %.0f s CPU on %d processors\n", $4 - $1, ($5 - $2) + ($6 - $3), cores
}'
