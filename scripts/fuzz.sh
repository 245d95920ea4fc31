#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds.
#   scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="$top/build-fuzz"

"$top/scripts/setup.sh" --packages-only
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQIRRA_FUZZ=ON -DQIRRA_BUILD_TESTS=OFF -DQIRRA_BUILD_BENCH=OFF >/dev/null
targets=()
for source in "$top"/fuzz/*Fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

status=0
for name in "${targets[@]}"; do
  target="$build/fuzz/$name"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/$name-" "$corpus" \
    >"$build/$name.log" 2>&1 || { status=1; echo "$name found a failure:"; tail -40 "$build/$name.log"; }
  grep -E '^stat::number_of_executed_units' "$build/$name.log" || true
done
exit $status
