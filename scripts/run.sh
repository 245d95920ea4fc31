#!/usr/bin/env bash
# The main job. Installs what is missing and builds; the Qirra program and the
# local test server are not built yet, so for now it runs the foundation
# benchmarks (frame cutting and JSON parsing beside their baselines).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QIRRA_BUILD_DIR:-$top/build}"

"$top/scripts/setup.sh"
for bench in "$build"/bench/*Bench; do
  echo "== $(basename "$bench")"
  "$bench" --benchmark_min_time=0.2
done
