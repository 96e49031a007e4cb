#!/bin/bash
# The setup sheet in the shell's WebKitGTK view: a two-channel hand-over of
# 10,000 lines to painted tables and drawing, as a ratio to a skipped
# (unchanged) hand-over of the same run and to the 300 ms target.
#   xvfb-run -a -s "-screen 0 1600x1000x24" bench/webkit/setup_sheet.sh SHELL-BINARY
set -uo pipefail
VQ=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.bash"
VELQUOR_TEST_EVAL=$(cat "$here/setup_sheet_main.js")
VELQUOR_TEST_EVAL_SETUPSHEET=$(cat "$here/setup_sheet.js")
export VELQUOR_TEST_EVAL VELQUOR_TEST_EVAL_SETUPSHEET

start_shell
R=$(wait_eval setupsheet 1800)
[ -n "$R" ] || { echo "setup_sheet: no result"; tail -n 20 "$WORK/out" "$WORK/err"; exit 1; }
[ -n "${VQ_BENCH_RAW:-}" ] && echo "$R"
python3 - "$R" <<'PY'
import json, sys
try:
    r = json.loads(sys.argv[1])
except ValueError:
    sys.exit('setup_sheet: ' + sys.argv[1])
if 'error' in r:
    sys.exit('setup_sheet: ' + json.dumps(r))
h, s = r['handover']['median'], r['skipped']['median']
print('webkit setup sheet: %d lines in two channels, %d moves, %d rows, hand-over %.1f MB'
      % (r['lines'], r['moves'], r['rows'], r['bytes'] / 1e6))
print('%-40s %7.1f ms <- baseline' % ('unchanged hand-over (skipped)', s))
print('%-40s %7.1f ms (max %.1f), %.1fx the baseline, %.2fx the 300 ms target'
      % ('hand-over to painted tables and drawing', h, r['handover']['max'], h / s if s else float('inf'), h / 300))
PY
