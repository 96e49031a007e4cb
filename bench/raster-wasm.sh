#!/usr/bin/env bash
# The raster benchmark (bench/raster_bench.cpp) as WebAssembly under node,
# linked against the core library of a wasm build (build/wasm by default), so
# its pictures' hashes can be held against the native build's.
#   bench/raster-wasm.sh FILE.nc [FILE2.nc] [-- wasm-build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
args=()
wasm=$here/build/wasm
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then wasm=$2; shift 2; else args+=("$1"); shift; fi
done
out=$wasm/bench
mkdir -p "$out"
cmake --build "$wasm" --target velquor_core > /dev/null
em++ -O3 -std=c++20 -ffp-contract=off -Wall -Wextra -Werror -I"$here/core/include" -I"$here/core/src" \
  -I"$wasm/third-party-include" -DFMT_HEADER_ONLY=1 "$here/bench/raster_bench.cpp" "$wasm/core/libvelquor_core.a" \
  -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=8388608 -o "$out/bench_raster.js"
# This Emscripten's loader takes node's fetch for a browser's.
node --no-experimental-fetch "$out/bench_raster.js" "${args[@]}"
