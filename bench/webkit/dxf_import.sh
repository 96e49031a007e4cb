#!/bin/bash
# A 20 MB drawing imported as an overlay in the shell's WebKitGTK view: from
# the chooser's answer to the import dialog, and from Import to the first
# frame painted with it, beside an idle frame of the same run.
#   xvfb-run -a -s "-screen 0 1600x1000x24" bench/webkit/dxf_import.sh SHELL-BINARY
set -uo pipefail
VQ=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.bash"
VELQUOR_TEST_EVAL=$(cat "$here/dxf_import.js")
export VELQUOR_TEST_EVAL

start_shell
R=$(wait_eval main 1800)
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
