#!/usr/bin/env bash
# The benchmarks that run in the shell's WebKitGTK view under Xvfb: the lathe
# view and playback (with WebKit's compositing on, its default, and off), and
# the program editor's key-to-paint latency and load.
#   bench/webkit/run.sh [build-dir-with-shell]
# The build folder needs -DVQ_BUILD_SHELL=ON and -DVQ_BUILD_TESTS=ON (for the
# drag helper) and embeds web/dist (or its VQ_WEB_DIST) as built beforehand.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/native}
vq=$build/shell/velquor
helper=$build/shell/vq_xhelper
cmake --build "$build" --target velquor vq_xhelper > /dev/null || exit 1
xvfb="xvfb-run -a -s"
screen="-screen 0 1600x1000x24"
echo "load before:$(uptime | sed 's/.*load average//')"
$xvfb "$screen" "$here/bench/webkit/view_playback.sh" "$vq"
WEBKIT_DISABLE_COMPOSITING_MODE=1 $xvfb "$screen" "$here/bench/webkit/view_playback.sh" "$vq"
$xvfb "$screen" "$here/bench/workspace.sh" "$vq" "$helper"
echo "load after:$(uptime | sed 's/.*load average//')"
