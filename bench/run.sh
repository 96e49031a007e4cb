#!/usr/bin/env bash
# Builds the native benchmarks and runs every benchmark driver; each prints its
# figures as ratios to a baseline measured in the same run.
#   bench/run.sh [native-build-dir] [wasm-module]
# VQ_BENCH_BEFORE=<git revision>: the DXF, interpreter and checks drivers also time
# that revision's wasm module (built once under build/bench-before/<commit>)
# in the same run, and print the ratios to it; the whole-picture and overlay
# repaint drivers time that revision's documents (built there too) beside the
# current ones.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/native}
wasm=${2:-$here/build/wasm/velquor-core.js}

# The npm peers (bench/package-lock.json), installed again only when the lock changed.
if ! cmp -s "$here/bench/package-lock.json" "$here/bench/node_modules/.vq-installed-lock" 2>/dev/null; then
  (cd "$here/bench" && npm ci --no-audit --no-fund --loglevel=error > /dev/null)
  cp "$here/bench/package-lock.json" "$here/bench/node_modules/.vq-installed-lock"
fi

before=()
if [ -n "${VQ_BENCH_BEFORE:-}" ]; then
  rev=$(git -C "$here" rev-parse --verify "${VQ_BENCH_BEFORE}^{commit}")
  dir=$here/build/bench-before/$rev
  if [ ! -f "$dir/wasm/velquor-core.js" ]; then
    rm -rf "$dir/src" && mkdir -p "$dir/src"
    git -C "$here" archive "$rev" | tar -x -C "$dir/src"
    emcmake cmake -S "$dir/src" -B "$dir/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BUILD_TESTS=OFF \
      -DVQ_BUILD_SHELL=OFF > /dev/null
    cmake --build "$dir/wasm" -j3 --target velquor-core > /dev/null
  fi
  before=("$dir/wasm/velquor-core.js")
  if [ ! -f "$dir/dist/index.html" ] && [ -d "$here/web/node_modules" ]; then
    ln -sfn "$here/web/node_modules" "$dir/src/web/node_modules"
    node "$here/bench/webkit/build-dist.mjs" "$dir/wasm" "$dir/dist" "$dir/src/web" > /dev/null
  fi
  if [ -f "$dir/dist/index.html" ]; then export VQ_DIST_BEFORE=$dir/dist; fi
fi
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
node "$here/bench/dxf.mjs" "$build/bench/bench_dxf" "$wasm" "${before[@]}"
cmake --build "$build" --target bench_interpreter > /dev/null
node "$here/bench/interpreter.mjs" "$build/bench/bench_interpreter" "$wasm" "${before[@]}"
node "$here/bench/view.mjs" "$wasm"
node "$here/bench/pipeline.mjs" "$wasm"
node "$here/bench/checks.mjs" "$wasm" "${before[@]}"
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
  # Whole new pictures of a long program and repaints over a large drawing,
  # beside the earlier revision's documents when one is given.
  node "$here/bench/whole-picture.mjs"
  node "$here/bench/overlay-repaint.mjs"
fi
