#!/bin/bash
# The setup sheet in the shell's WebKitGTK view: a two-channel hand-over of
# 10,000 lines to painted tables and drawing, as a ratio to a skipped
# (unchanged) hand-over of the same run and to the 300 ms target.
#   xvfb-run -a -s "-screen 0 1600x1000x24" bench/webkit/setup_sheet.sh SHELL-BINARY
set -uo pipefail
VQ=$1
here=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d /tmp/vq-bench.XXXXXX)
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache VELQUOR_TEST_LOG=1
mkdir -p "$HOME"
VQ_PID=
trap '[ -n "$VQ_PID" ] && kill $VQ_PID 2>/dev/null; rm -rf "$WORK"' EXIT
VELQUOR_TEST_EVAL=$(cat "$here/setup_sheet_main.js")
VELQUOR_TEST_EVAL_SETUPSHEET=$(cat "$here/setup_sheet.js")
export VELQUOR_TEST_EVAL VELQUOR_TEST_EVAL_SETUPSHEET

"$VQ" >"$WORK/out" 2>"$WORK/err" &
VQ_PID=$!
R=
for _ in $(seq 1800); do
  R=$(grep -E '^vq-test: eval(-error)? setupsheet ' "$WORK/out" | head -1 | sed -E 's/^vq-test: eval(-error)? setupsheet //')
  [ -n "$R" ] && break
  kill -0 "$VQ_PID" 2>/dev/null || break
  sleep 0.1
done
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
