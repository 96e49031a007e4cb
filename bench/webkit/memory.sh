#!/bin/bash
# The web process's memory over one-line edits of a long program in the
# shell's WebKitGTK view: a shop program of 100,000 lines pasted into K1,
# then VQ_EDITS (30) one-line edits in its middle typed a second apart, then
# a minute idle (VQ_IDLE_MS). Prints the RSS and PSS of the shell's
# WebKitWebProcess (from /proc) after the load, the 5th and the last edit and
# after the idle time, the growth from the 5th edit to the last (the 150 MB
# target) and what the idle time gave back (from the last edit, and from
# the most over the edits: the view's workers may go before the last one,
# half a minute after the last whole picture), the module's memory at each
# point (and how much of it its allocator has taken and uses, so what lies
# outside it), the resident memory of the module's own mapping against the
# anonymous memory outside it and the mapped files, the JavaScript
# collections between the points (JavaScriptCore's own log), and the array
# storage the page made per edit with its largest sites (the page's own
# census: new typed arrays, slices, images).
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
# "MODULE ANON FILES" of process $1 in kB, resident: the module's memory (the
# anonymous mapping with the most resident pages by far: one buffer of its
# whole size), the other anonymous memory (the engine's heaps, malloc, the
# page's pixels) and mapped files (the libraries' pages).
parts_of() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / {anon = NF < 6 || $6 ~ /^\[/; next}
       /^Rss:/ {if (anon) {a += $2; if ($2 > m) m = $2} else f += $2}
       END {print m + 0, a - m, f + 0}' "/proc/$1/smaps" 2>/dev/null
}
# JavaScriptCore's log of its collections, one START line each, on the web
# process's standard error (the shell's).
export JSC_logGC=1
collections() { grep -ac 'START M .*Collection' "$WORK/err"; }

start_shell
# Readings twice a second while the page works: the time in ms, RSS and PSS,
# the module's, other anonymous and file memory, and the collections so far.
: >"$WORK/readings"
wp=
for _ in $(seq 3000); do
  kill -0 "$VQ_PID" 2>/dev/null || break
  grep -qE "^vq-test: eval(-error)? main " "$WORK/out" && break
  [ -n "$wp" ] && [ -e "/proc/$wp" ] || wp=$(web_process)
  [ -n "$wp" ] && echo "$(date +%s%3N) $(memory_of "$wp") $(parts_of "$wp") $(collections)" >>"$WORK/readings"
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
readings = [tuple(int(v) for v in line.split()) for line in open(sys.argv[2]).read().splitlines() if len(line.split()) == 7]
last = 'edit%d' % r['edits']
got = {}
parts = {}
for phase in ('load', 'edit5', last, 'idle'):
    m = r['marks'].get(phase)
    # The first reading 0.2 s after the page named the point (it waits 5 s).
    after = [x for x in readings if m and x[0] >= m['at'] + 200]
    if not after or after[0][0] > m['at'] + 5000:
        sys.exit('memory: no reading ' + phase)
    got[phase] = (after[0][1] / 1024, after[0][2] / 1024, m['heap'] / 2**20, m['lists'], m.get('taken', -1) / 2**20,
                  m.get('inUse', -1) / 2**20)
    parts[phase] = tuple(v / 1024 for v in after[0][3:6]) + (after[0][6],)
print('K1 of %d lines, %d moves, %d one-line edits a second apart' % (r['lines'], r['moves'], r['edits']))
for phase, title in (('load', 'after the load'), ('edit5', 'after the 5th edit'), (last, 'after the %dth edit' % r['edits']),
                     ('idle', 'after a minute idle')):
    rss, pss, heap, lists, taken, in_use = got[phase]
    print('%-26s web process RSS %7.0f MB, PSS %7.0f MB; module memory %4.0f MB (its allocator took %4.0f MB, uses %4.0f MB),'
          ' move lists it keeps for the page %d' % (title, rss, pss, heap, taken, in_use, lists))
    print('%-26s RSS outside the memory the module took: %7.0f MB' % ('', rss - taken))
    print('%-26s resident: module %4.0f MB, other anonymous %4.0f MB, files %4.0f MB' % (('',) + parts[phase][:3]))
grow = got[last][0] - got['edit5'][0]
print('%-26s RSS %+7.0f MB (%.2fx the 150 MB target), PSS %+7.0f MB; idle gave back RSS %.0f MB, PSS %.0f MB'
      % ('5th to %dth edit' % r['edits'], grow, grow / 150, got[last][1] - got['edit5'][1],
         got[last][0] - got['idle'][0], got[last][1] - got['idle'][1]))
print('%-26s other anonymous %+5.0f MB, module %+5.0f MB; idle gave back other anonymous %.0f MB, module %.0f MB'
      % ('', parts[last][1] - parts['edit5'][1], parts[last][0] - parts['edit5'][0],
         parts[last][1] - parts['idle'][1], parts[last][0] - parts['idle'][0]))
# The most over the edits: the view's workers may have been ended before the last.
edits = [x for x in readings if r['marks']['edit5']['at'] <= x[0] <= r['marks'][last]['at'] + 200]
peak = max(edits, key=lambda x: x[1])
print('%-26s RSS %7.0f MB, other anonymous %4.0f MB; down to the idle reading by RSS %.0f MB, other anonymous %.0f MB'
      % ('most from 5th to %dth edit' % r['edits'], peak[1] / 1024, peak[4] / 1024, peak[1] / 1024 - got['idle'][0],
         peak[4] / 1024 - parts['idle'][1]))
print('%-26s up to the load %d, load to 5th edit %d, 5th to %dth %d, idle %d'
      % ('JavaScript collections', parts['load'][3], parts['edit5'][3] - parts['load'][3], r['edits'],
         parts[last][3] - parts['edit5'][3], parts['idle'][3] - parts[last][3]))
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
