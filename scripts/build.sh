#!/usr/bin/env bash
# Builds everything: the native core, tests and shell (build/native), the
# WebAssembly core (build/wasm/velquor-core.{js,wasm}), the documents
# (web/dist) and then the shell again, which embeds the documents.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
jobs=$(nproc)
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

echo "build: wasm core"
if [ ! -f build/wasm/build.ninja ]; then
  emcmake cmake -S . -B build/wasm -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_SHELL=OFF >/dev/null
fi
cmake --build build/wasm -j "$jobs" --target velquor-core

echo "build: documents"
(cd web && npx vite build --logLevel warn)

echo "build: native core, tests and shell"
if [ ! -f build/native/build.ninja ]; then
  cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build/native -j "$jobs"
