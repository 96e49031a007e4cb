#!/bin/bash
# The web process's memory over one-line edits of a long program in the
# shell's WebKitGTK view: a shop program of 100,000 lines pasted into K1,
# then VQ_EDITS (30) one-line edits in its middle typed a second apart, then
# a minute idle (VQ_IDLE_MS). Prints the RSS and PSS of the shell's
# WebKitWebProcess (from /proc) after the load, the 5th and the last edit and
# after the idle time, the growth from the 5th edit to the last (the 150 MB
# target) and what the idle time gave back, the module's memory at each
# point (and how much of it its allocator has taken and uses, so what lies
# outside it), and the array storage the page made per edit with its
# largest sites (the page's own census: new typed arrays, slices, images).
#   xvfb-run -a -s "-screen 0 1600x1000x24" bench/webkit/memory.sh SHELL-BINARY
set -uo pipefail
VQ=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.bash"
EDITS=${VQ_EDITS:-30}
IDLE_MS=${VQ_IDLE_MS:-60000}
VELQUOR_TEST_EVAL=$(printf 'const VQ_EDITS = %d, VQ_IDLE_MS = %d;\n' "$EDITS" "$IDLE_MS"; cat "$here/large_program_text.js" "$here/memory.js")
export VELQUOR_TEST_EVAL

# The shell's WebKitWebProcess (a child of its own; its name is cut to 15 letters).
web_process() {
  ps -o pid=,comm= --ppid "$VQ_PID" | awk '$2 ~ /^WebKitWebProces/ {print $1; exit}'
}
# "RSS PSS" of process $1 in kB.
memory_of() {
  awk '/^Rss:/ {r = $2} /^Pss:/ {p = $2} END {print r, p}' "/proc/$1/smaps_rollup" 2>/dev/null
}

start_shell
# Readings twice a second while the page works: the time in ms, RSS and PSS.
: >"$WORK/readings"
wp=
for _ in $(seq 3000); do
  kill -0 "$VQ_PID" 2>/dev/null || break
  grep -qE "^vq-test: eval(-error)? main " "$WORK/out" && break
  [ -n "$wp" ] && [ -e "/proc/$wp" ] || wp=$(web_process)
  [ -n "$wp" ] && echo "$(date +%s%3N) $(memory_of "$wp")" >>"$WORK/readings"
  sleep 0.5
done
R=$(wait_eval main 10)
[ -n "$R" ] || { echo "memory: no result"; tail -20 "$WORK/out" "$WORK/err"; exit 1; }
[ -n "${VQ_BENCH_RAW:-}" ] && { echo "$R"; awk "NR % 10 == 1" "$WORK/readings" | head -30; wc -l <"$WORK/readings"; ls -la "$WORK/out"; }
printf '%s' "$R" >"$WORK/reply.json"
echo "webkit memory: load:$(uptime | sed 's/.*load average//')"
python3 - "$WORK/reply.json" "$WORK/readings" <<'PY'
import json, sys
reply = open(sys.argv[1]).read()
try:
    r = json.loads(reply)
except ValueError:
    sys.exit('memory: ' + reply)
if not isinstance(r, dict) or 'error' in r:
    sys.exit('memory: ' + json.dumps(r))
readings = [tuple(int(v) for v in line.split()) for line in open(sys.argv[2]).read().splitlines() if len(line.split()) == 3]
last = 'edit%d' % r['edits']
got = {}
for phase in ('load', 'edit5', last, 'idle'):
    m = r['marks'].get(phase)
    # The first reading 0.2 s after the page named the point (it waits 5 s).
    after = [x for x in readings if m and x[0] >= m['at'] + 200]
    if not after or after[0][0] > m['at'] + 5000:
        sys.exit('memory: no reading ' + phase)
    got[phase] = (after[0][1] / 1024, after[0][2] / 1024, m['heap'] / 2**20, m['lists'], m.get('taken', -1) / 2**20,
                  m.get('inUse', -1) / 2**20)
print('K1 of %d lines, %d moves, %d one-line edits a second apart' % (r['lines'], r['moves'], r['edits']))
for phase, title in (('load', 'after the load'), ('edit5', 'after the 5th edit'), (last, 'after the %dth edit' % r['edits']),
                     ('idle', 'after a minute idle')):
    rss, pss, heap, lists, taken, in_use = got[phase]
    print('%-26s web process RSS %7.0f MB, PSS %7.0f MB; module memory %4.0f MB (its allocator took %4.0f MB, uses %4.0f MB),'
          ' move lists it keeps for the page %d' % (title, rss, pss, heap, taken, in_use, lists))
    print('%-26s RSS outside the memory the module took: %7.0f MB' % ('', rss - taken))
grow = got[last][0] - got['edit5'][0]
print('%-26s RSS %+7.0f MB (%.2fx the 150 MB target), PSS %+7.0f MB; idle gave back RSS %.0f MB, PSS %.0f MB'
      % ('5th to %dth edit' % r['edits'], grow, grow / 150, got[last][1] - got['edit5'][1],
         got[last][0] - got['idle'][0], got[last][1] - got['idle'][1]))
t = sorted(r['storagePerEdit'])
print('%-26s median %.1f MB, max %.1f MB (edit %d), in all %.0f MB; per edit: %s MB'
      % ('array storage per edit', t[len(t) // 2] / 2**20, t[-1] / 2**20, r['most'], sum(t) / 2**20,
         ' '.join('%.0f' % (b / 2**20) for b in r['storagePerEdit'])))
print('%-26s %s' % ('generations after edits', ' '.join(str(g) for g in r['generations'])))
for name, title in (('most', 'edit %d' % r['most']), ('last', 'last edit')):
    print('  largest sites of the %s:' % title)
    for k, (n, b) in r['sites'][name][:8]:
        print('    %6.1f MB in %4d: %s' % (b / 2**20, n, k))
PY
