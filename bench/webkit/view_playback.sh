#!/bin/bash
# The lathe view and playback in the shell's WebKitGTK view with two channels
# of 20,000 moves each: frame time while panning, the measuring mode's snap
# index and its queries, and playback at 4x. Printed as ratios to the idle
# frame loop of the same run and to the targets (60 frames per second, index
# under 50 ms, query under 0.5 ms).
#   xvfb-run -a -s "-screen 0 1600x1000x24" bench/webkit/view_playback.sh SHELL-BINARY
set -uo pipefail
VQ=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.bash"
VELQUOR_TEST_EVAL=$(cat "$here/view_playback.js")
export VELQUOR_TEST_EVAL

start_shell
R=$(wait_eval main 1800)
[ -n "$R" ] || { echo "view_playback: no result"; tail -20 "$WORK/out" "$WORK/err"; exit 1; }
[ -n "${VQ_BENCH_RAW:-}" ] && echo "$R"
mode="painted on the CPU (the shell's default)"
[ "${VELQUOR_HARDWARE_ACCELERATION:-}" = always ] && mode="composited by WebKit (VELQUOR_HARDWARE_ACCELERATION=always)"
echo "webkit view and playback: $mode; load:$(uptime | sed 's/.*load average//')"
python3 "$here/report.py" "$R"
