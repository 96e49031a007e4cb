#!/bin/bash
# A 20 MB drawing imported as an overlay in the shell's WebKitGTK view: from
# the chooser's answer to the import dialog, and from Import to the first
# frame painted with it, beside an idle frame of the same run.
#   xvfb-run -a -s "-screen 0 1600x1000x24" bench/webkit/dxf_import.sh SHELL-BINARY
set -uo pipefail
VQ=$1
here=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d /tmp/vq-bench.XXXXXX)
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache VELQUOR_TEST_LOG=1
mkdir -p "$HOME"
VQ_PID=
trap '[ -n "$VQ_PID" ] && kill $VQ_PID 2>/dev/null; rm -rf "$WORK"' EXIT
VELQUOR_TEST_EVAL=$(cat "$here/dxf_import.js")
export VELQUOR_TEST_EVAL

"$VQ" >"$WORK/out" 2>"$WORK/err" &
VQ_PID=$!
R=
for _ in $(seq 1800); do
  R=$(grep '^vq-test: eval main ' "$WORK/out" | head -1 | sed 's/^vq-test: eval main //')
  [ -n "$R" ] && break
  kill -0 "$VQ_PID" 2>/dev/null || break
  sleep 0.1
done
[ -n "$R" ] || { echo "dxf_import: no result"; tail -20 "$WORK/out" "$WORK/err"; exit 1; }
echo "webkit DXF import; load:$(uptime | sed 's/.*load average//')"
python3 - "$R" <<'PY'
import json, sys
r = json.loads(json.loads(sys.argv[1])) if sys.argv[1].startswith('"') else json.loads(sys.argv[1])
if 'error' in r:
    sys.exit('dxf_import: ' + r['error'])
idle = r['idleFrameMs'] or 1
print('%.1f MB, %d entities (%s)' % (r['bytes'] / 1048576, r['entities'], r['count']))
for name, key in (('choice to import dialog', 'chooseToDialogMs'), ('Import to first paint', 'importToPaintMs'), ('choice to first paint', 'totalMs')):
    print('  %-24s %7.0f ms  %6.1fx the idle frame' % (name, r[key], r[key] / idle))
PY
