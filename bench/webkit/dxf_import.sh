#!/bin/bash
# A 20 MB drawing imported as an overlay in the shell's WebKitGTK view: from
# the chooser's answer to the import dialog, and from Import to the first
# frame painted with it, beside an idle frame of the same run. Given the
# shell of an earlier build too, both run in turns (three rounds, a fresh
# shell each) and the medians are printed side by side. VQ_DXF_CHOOSER=1:
# the drawing is written to disk and picked in WebKit's own file chooser
# (driven with xdotool), as a user picks it.
#   xvfb-run -a -s "-screen 0 1600x1000x24" bench/webkit/dxf_import.sh SHELL [EARLIER-SHELL]
set -uo pipefail
VQ=$1
EARLIER=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.bash"
chooser=false
[ "${VQ_DXF_CHOOSER:-}" = 1 ] && chooser=true
VELQUOR_TEST_EVAL="const viaChooser = $chooser;
$(cat "$here/dxf_import.js")"
export VELQUOR_TEST_EVAL

# The page's drawing, written as dxf_import.js builds it (the page checks the size).
if $chooser; then
  command -v xdotool >/dev/null || { echo "dxf_import: VQ_DXF_CHOOSER needs xdotool"; exit 1; }
  python3 - "$WORK/generated.dxf" <<'PY'
import sys
layers = ['0', 'CONTOUR', 'AXIS', 'HATCH', 'DIMENSIONS']
parts = ['0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n5\n']
for i, l in enumerate(layers):
    parts.append('0\nLAYER\n5\n%d\n100\nAcDbSymbolTableRecord\n2\n%s\n70\n0\n62\n%d\n6\nCONTINUOUS\n' % (16 + i, l, i + 1))
parts.append('0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n')
size = sum(len(p) for p in parts)
n = 0
while size < 20 * 1024 * 1024 - 200:
    x, y = (n % 1000) * 0.5, (n // 1000) * 0.25
    head = '5\n%x\n330\n1F\n100\nAcDbEntity\n8\n%s\n' % (100 + n, layers[n % 5])
    kind = n % 3
    if kind == 0:
        e = '0\nLINE\n%s100\nAcDbLine\n10\n%.6f\n20\n%.6f\n30\n0.0\n11\n%.6f\n21\n%.6f\n31\n0.0\n' % (head, x, y, x + 3.25, y + 1.5)
    else:
        e = '0\n%s\n%s100\nAcDbCircle\n10\n%.6f\n20\n%.6f\n30\n0.0\n40\n%.6f\n' % ('ARC' if kind == 1 else 'CIRCLE', head, x, y, 1.5 + (n % 7) * 0.125)
        if kind == 1:
            e += '100\nAcDbArc\n50\n%.6f\n51\n%.6f\n' % (n % 360, (n * 7) % 360)
    parts.append(e)
    size += len(e)
    n += 1
parts.append('0\nENDSEC\n0\nEOF')
open(sys.argv[1], 'w').write(''.join(parts))
PY
fi

# pick_in_chooser: waits for WebKit's chooser and picks the written drawing.
pick_in_chooser() {
  local id=
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name '^Select File$' 2>/dev/null | head -1)
    [ -n "$id" ] && break
    kill -0 "$VQ_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -n "$id" ] || return 1
  sleep 1
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  xdotool key --clearmodifiers ctrl+l
  sleep 0.7
  xdotool type --delay 40 "$WORK/generated.dxf"
  sleep 1
  xdotool key Return
}

# run_once SHELL: the page's reply of one import in a fresh shell.
run_once() {
  VQ=$1
  start_shell
  if $chooser; then pick_in_chooser || { echo "dxf_import: no file chooser" >&2; return 1; }; fi
  local r
  r=$(wait_eval main 1800)
  kill "$VQ_PID" 2>/dev/null
  wait "$VQ_PID" 2>/dev/null
  VQ_PID=
  [ -n "$r" ] || { echo "dxf_import: no result from $1" >&2; tail -20 "$WORK/out" "$WORK/err" >&2; return 1; }
  printf '%s\n' "$r"
}

results=()
if [ -z "$EARLIER" ]; then
  results+=("now $(run_once "$1")") || exit 1
else
  for _ in 1 2 3; do
    results+=("now $(run_once "$1")") || exit 1
    results+=("earlier $(run_once "$EARLIER")") || exit 1
  done
fi
echo "webkit DXF import; load:$(uptime | sed 's/.*load average//')"
python3 - "${results[@]}" <<'PY'
import json, statistics, sys
runs = {}
for arg in sys.argv[1:]:
    build, reply = arg.split(' ', 1)
    r = json.loads(reply)
    if isinstance(r, str):
        r = json.loads(r)
    if 'error' in r:
        sys.exit('dxf_import (%s build): %s' % (build, r['error']))
    runs.setdefault(build, []).append(r)
now = runs['now']
earlier = runs.get('earlier')
med = lambda rs, key: statistics.median(r[key] for r in rs)
idle = med(now, 'idleFrameMs') or 1
print('%.1f MB, %d entities (%s)' % (now[0]['bytes'] / 1048576, now[0]['entities'], now[0]['count']))
if any(r['bytes'] != r['generatedBytes'] for rs in runs.values() for r in rs):
    sys.exit('dxf_import: the chosen file is not the drawing the page built')
if earlier and earlier[0]['count'] != now[0]['count']:
    sys.exit('dxf_import: the earlier build shows %s' % earlier[0]['count'])
for name, key in (('choice to import dialog', 'chooseToDialogMs'), ('Import to first paint', 'importToPaintMs'), ('choice to first paint', 'totalMs')):
    line = '  %-24s %7.0f ms  %6.1fx the idle frame' % (name, med(now, key), med(now, key) / idle)
    if earlier:
        line += '   earlier build %7.0f ms, now %.2fx of it' % (med(earlier, key), med(now, key) / (med(earlier, key) or 1))
    print(line)
PY
