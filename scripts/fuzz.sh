#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan) and runs each with its
# seeds (fuzz/seeds/<target>/) and dictionary (fuzz/dict/<target>.dict).
#   scripts/fuzz.sh [seconds per target, default 60]
#   scripts/fuzz.sh --ci    10 s per target with a fixed random seed, for the test run
# Exits non-zero when the build fails or any target finds a failure. Everything
# lands in build-fuzz/: the failing input in artifacts/, each run's log in logs/,
# the inputs the runs found in corpus/ (kept, so later runs go on from them).
# QIRRA_FUZZ_JOBS limits the build's parallel jobs (default: all processors).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build-fuzz"
seconds=60
extra=()
case "${1:-}" in
--ci)
  seconds=10
  extra=(-seed=1)
  ;;
"") ;;
*) seconds="$1" ;;
esac

source "$top/scripts/stage.sh"

"$top/scripts/setup.sh" --packages-only
targets=()
for source in "$top"/fuzz/*Fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
build_targets() {
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQIRRA_FUZZ=ON -DQIRRA_BUILD_TESTS=OFF -DQIRRA_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --parallel "${QIRRA_FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"
}
stage "fuzz build" build_targets

# Deep JSON nesting needs long inputs from the start; a hand-over message is 8014 bytes.
target_options() {
  case "$1" in
  JsonReaderFuzz) echo "-max_len=1048576 -len_control=0" ;;
  HandOverFuzz) echo "-max_len=8014" ;;
  esac
}

export LSAN_OPTIONS="suppressions=$top/fuzz/lsan.supp"
mkdir -p "$build/artifacts" "$build/logs"
status=0
run_targets() {
  local name corpus log own options
  for name in "${targets[@]}"; do
    corpus="$build/corpus/$name"
    log="$build/logs/$name.log"
    mkdir -p "$corpus"
    read -r -a own <<<"$(target_options "$name")"
    options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-"
      -dict="$top/fuzz/dict/$name.dict" "${own[@]}" "${extra[@]}")
    echo "== $name for ${seconds}s"
    if ! "$build/fuzz/$name" "${options[@]}" "$corpus" "$top/fuzz/seeds/$name" >"$log" 2>&1; then
      status=1
      echo "$name found a failure (whole log: $log):"
      tail -40 "$log"
    fi
    grep -E '^stat::number_of_executed_units' "$log" || true
  done
}
stage "fuzz runs" run_targets
exit $status
