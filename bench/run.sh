#!/usr/bin/env bash
# Builds the native benchmarks and runs every benchmark driver; each prints its
# figures as ratios to a baseline measured in the same run.
#   bench/run.sh [native-build-dir] [wasm-module]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/native}
wasm=${2:-$here/build/wasm/velquor-core.js}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja > /dev/null
fi
cmake --build "$build" --target bench_numbers > /dev/null
node "$here/bench/numbers.mjs" "$build/bench/bench_numbers" "$wasm"
cmake --build "$build" --target bench_pipeline > /dev/null
"$build/bench/bench_pipeline"
cmake --build "$build" --target bench_setup_sheet > /dev/null
"$build/bench/bench_setup_sheet"
cmake --build "$build" --target bench_dxf > /dev/null
"$build/bench/bench_dxf"
node "$here/bench/dxf.mjs" "$build/bench/bench_dxf" "$wasm"
node "$here/bench/view.mjs" "$wasm"
node "$here/bench/pipeline.mjs" "$wasm"
node "$here/bench/checks.mjs" "$wasm"
node "$here/bench/tools.mjs" "$wasm"
node "$here/bench/reports.mjs" "$wasm"
node "$here/bench/panels.mjs" "$wasm"
node "$here/bench/cam.mjs" "$wasm"
# Playback in the served documents: needs the built documents and Chromium.
if [ -f "$here/web/dist/index.html" ] && [ -x "${VQ_CHROMIUM:-/usr/bin/chromium}" ]; then
  node "$here/bench/playback.mjs"
  node "$here/bench/checks-panel.mjs"
  node "$here/bench/compare-scroll.mjs"
  node "$here/bench/result-arrival.mjs"
  node "$here/bench/edit-redraw.mjs"
  node "$here/bench/optimize-report.mjs"
fi
