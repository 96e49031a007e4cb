#!/usr/bin/env bash
# The benchmarks that run in the shell's WebKitGTK view under Xvfb: the lathe
# view and playback (painted on the CPU, the shell's default, and composited
# by WebKit for comparison), the program editor's key-to-paint latency and
# load, the setup sheet's hand-over to painted tables, a one-line edit of a
# two-channel program of 100,000 lines per channel, and whole new pictures
# of such a program (a wheel step, a fit, a theme switch).
#   bench/webkit/run.sh [build-prefix]
# Builds, from the current sources, the core for the web (PREFIX-wasm), the
# documents against it (PREFIX-dist) and the shell embedding them (PREFIX),
# so no stale core or document build is measured. PREFIX defaults to
# build/bench-webkit. VQ_BENCH_BEFORE=<git revision>: see below.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
prefix=${1:-$here/build/bench-webkit}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
step() { "$@" > "$prefix.log" 2>&1 || { echo "failed: $*"; tail -20 "$prefix.log"; exit 1; }; }

[ -f "$prefix-wasm/CMakeCache.txt" ] ||
  step emcmake cmake -S "$here" -B "$prefix-wasm" -G Ninja -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_SHELL=OFF
step cmake --build "$prefix-wasm"
step node "$here/bench/webkit/build-dist.mjs" "$prefix-wasm" "$prefix-dist"
[ -f "$prefix/CMakeCache.txt" ] ||
  step cmake -S "$here" -B "$prefix" -G Ninja -DVQ_BUILD_SHELL=ON -DVQ_BUILD_TESTS=ON -DVQ_WEB_DIST="$prefix-dist"
step cmake --build "$prefix" --target velquor-test vq_xhelper

vq=$prefix/shell/velquor-test

# VQ_BENCH_BEFORE=<git revision>: the DXF import and the whole pictures also run in the shell of
# that revision (its core, documents and shell, built once under
# build/bench-before/<commit>/webkit), in turns with the current one.
earlier=
if [ -n "${VQ_BENCH_BEFORE:-}" ]; then
  rev=$(git -C "$here" rev-parse --verify "${VQ_BENCH_BEFORE}^{commit}") || exit 1
  dir=$here/build/bench-before/$rev/webkit
  earlier=$dir/shell/shell/velquor-test
  if [ ! -x "$earlier" ]; then
    rm -rf "$dir/src" && mkdir -p "$dir/src"
    git -C "$here" archive "$rev" | tar -x -C "$dir/src"
    # Its documents are built with the current packages.
    ln -s "$here/web/node_modules" "$dir/src/web/node_modules"
    step emcmake cmake -S "$dir/src" -B "$dir/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_SHELL=OFF
    step cmake --build "$dir/wasm" -j3 --target velquor-core
    step node "$dir/src/bench/webkit/build-dist.mjs" "$dir/wasm" "$dir/dist"
    step cmake -S "$dir/src" -B "$dir/shell" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BUILD_SHELL=ON -DVQ_BUILD_TESTS=ON -DVQ_WEB_DIST="$dir/dist"
    step cmake --build "$dir/shell" -j3 --target velquor-test
  fi
fi
# The documents' automatic update check goes to a closed loopback port: a
# benchmark never contacts the real update host.
printf '{"endpoints":["https://127.0.0.1:9/latest.json"],"pubkey":"none"}' >"$prefix-no-updates.json"
export VELQUOR_TEST_UPDATER=$prefix-no-updates.json
xvfb() { xvfb-run -a -s "-screen 0 1600x1000x24" "$@"; }
echo "load before:$(uptime | sed 's/.*load average//')"
xvfb "$here/bench/webkit/view_playback.sh" "$vq"
VELQUOR_HARDWARE_ACCELERATION=always xvfb "$here/bench/webkit/view_playback.sh" "$vq"
xvfb "$here/bench/workspace.sh" "$vq" "$prefix/shell/vq_xhelper"
xvfb "$here/bench/webkit/dxf_import.sh" "$vq" $earlier
xvfb "$here/bench/webkit/setup_sheet.sh" "$vq"
xvfb "$here/bench/webkit/large_program.sh" "$vq" "$prefix-wasm/velquor-core.js"
xvfb "$here/bench/webkit/whole_picture.sh" "$vq" $earlier
xvfb "$here/bench/webkit/box_edit.sh" "$vq" $earlier
echo "load after:$(uptime | sed 's/.*load average//')"
