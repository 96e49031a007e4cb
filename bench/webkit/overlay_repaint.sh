#!/bin/bash
# Repaints of the lathe view in the shell's WebKitGTK view with a 20 MB
# drawing overlay shown, beside the same repaints before it was imported.
#   xvfb-run -a -s "-screen 0 1600x1000x24" bench/webkit/overlay_repaint.sh SHELL-BINARY
set -uo pipefail
VQ=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.bash"
VELQUOR_TEST_EVAL=$(cat "$here/overlay_repaint.js")
export VELQUOR_TEST_EVAL

start_shell
R=$(wait_eval main 6000)
[ -n "$R" ] || { echo "overlay_repaint: no result"; tail -20 "$WORK/out" "$WORK/err"; exit 1; }
echo "webkit overlay repaints; load:$(uptime | sed 's/.*load average//')"
python3 - "$R" <<'PY'
import json, sys
r = json.loads(json.loads(sys.argv[1])) if sys.argv[1].startswith('"') else json.loads(sys.argv[1])
if 'error' in r:
    sys.exit('overlay_repaint: ' + r['error'])
print('%.1f MB, %d entities (%s), medians of 5' % (r['bytes'] / 1048576, r['entities'], r['count']))
print('  %-32s %13s %11s %13s' % ('repaint', 'no overlay ms', 'overlay ms', 'overlay/none'))
for name, ms in r['withOverlay'].items():
    none = r['without'].get(name)
    f = lambda v: '-' if v is None else '%.0f' % v
    ratio = '-' if none in (None, 0) or ms is None else '%.2f' % (ms / none)
    print('  %-32s %13s %11s %13s' % (name, f(none), f(ms), ratio))
PY
