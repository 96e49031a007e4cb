#!/bin/bash
# A 20 MB drawing imported as an overlay in the shell's WebKitGTK view: from
# the chooser's answer to the import dialog, and from Import to the first
# frame painted with it, beside an idle frame of the same run. Given the
# shell of an earlier build too, both run in turns (three rounds, a fresh
# shell each) and the medians are printed side by side.
#   xvfb-run -a -s "-screen 0 1600x1000x24" bench/webkit/dxf_import.sh SHELL [EARLIER-SHELL]
set -uo pipefail
VQ=$1
EARLIER=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.bash"
VELQUOR_TEST_EVAL=$(cat "$here/dxf_import.js")
export VELQUOR_TEST_EVAL

# run_once SHELL: the page's reply of one import in a fresh shell.
run_once() {
  VQ=$1
  start_shell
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
if earlier and earlier[0]['count'] != now[0]['count']:
    sys.exit('dxf_import: the earlier build shows %s' % earlier[0]['count'])
for name, key in (('choice to import dialog', 'chooseToDialogMs'), ('Import to first paint', 'importToPaintMs'), ('choice to first paint', 'totalMs')):
    line = '  %-24s %7.0f ms  %6.1fx the idle frame' % (name, med(now, key), med(now, key) / idle)
    if earlier:
        line += '   earlier build %7.0f ms, now %.2fx of it' % (med(earlier, key), med(now, key) / (med(earlier, key) or 1))
    print(line)
PY
