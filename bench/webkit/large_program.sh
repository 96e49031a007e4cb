#!/bin/bash
# A long program in the shell's WebKitGTK view: two channels of 100,000
# lines, a one-line edit in the middle of K1 against an edit at K1's top that
# makes it interpreted again whole, both through the page's own path. Prints
# the longest gap of the page's frames and of a 1 ms heartbeat from the edit
# to the completed picture (the 16 ms target), and the time from the end of
# the quiet time to the new result and to the picture (the 60 ms target), as
# ratios to the whole-channel edit, to the idle page's frames and to the
# first load of the same run; the pipeline's slices in the page; and the
# core's pace in WebKit against node's (given the module) on the same edits.
# Each for a shop program and for every move across the part, in a shell of
# its own (VQ_SHAPE=shop|across|both picks them, both by default); VQ_EDITS
# sets the number of one-line edits (5 by default).
#   xvfb-run -a -s "-screen 0 1600x1000x24" bench/webkit/large_program.sh SHELL-BINARY [velquor-core.js]
set -uo pipefail
VQ=$1
WASM=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.bash"
case ${VQ_SHAPE:-both} in
  both) shapes="shop across" ;;
  shop | across) shapes=$VQ_SHAPE ;;
  *) echo "VQ_SHAPE=$VQ_SHAPE: not shop, across or both"; exit 2 ;;
esac

# The shell of one shape ends before the next one starts.
stop_shell() {
  kill "$VQ_PID" 2>/dev/null
  wait "$VQ_PID" 2>/dev/null
  VQ_PID=
}

status=0
for shape in $shapes; do
  VELQUOR_TEST_EVAL=$(printf "const VQ_SHAPE = '%s', VQ_EDITS = %d;\n" "$shape" "${VQ_EDITS:-5}"; cat "$here/large_program_text.js" "$here/page_watch.js" "$here/large_program.js")
  export VELQUOR_TEST_EVAL

  start_shell
  R=$(wait_eval main 6000)
  [ -n "$R" ] || { echo "large_program ($shape): no result"; tail -20 "$WORK/out" "$WORK/err"; status=1; stop_shell; continue; }
  [ -n "${VQ_BENCH_RAW:-}" ] && echo "$R"
  NODE_PACE=null
  [ -n "$WASM" ] && NODE_PACE=$(node "$here/large_program_pace.mjs" "$WASM" "$shape" 2>/dev/null || echo null)
  echo "webkit large program: load:$(uptime | sed 's/.*load average//')"
  # The page's reply through a file: with many edits' timelines it can be
  # longer than a command line takes.
  printf '%s' "$R" >"$WORK/reply.json"
  python3 - "$WORK/reply.json" "$NODE_PACE" <<'PY' || status=1
import json, os, sys
try:
    reply = open(sys.argv[1]).read()
    r = json.loads(reply)
except ValueError:
    sys.exit('large_program: ' + reply)
if not isinstance(r, dict) or 'error' in r:
    sys.exit('large_program: ' + json.dumps(r))
for name in ('middle', 'whole'):
    bad = [m for m in r[name] if 'error' in m]
    if bad:
        sys.exit('large_program: %s edit: %s' % (name, json.dumps(bad[0])))

def med(xs):
    s = sorted(xs)
    return s[len(s) // 2]

def figures(runs):
    return {k: (med([m[k] for m in runs]), max(m[k] for m in runs)) for k in ('raf', 'tick', 'toResult', 'toPaths', 'toPicture')}

l = r['load']
mid, whole = figures(r['middle']), figures(r['whole'])
idle = {k: med([i[k] for i in r['idle']]) for k in ('raf', 'tick')}
canvas = {k: med([i[k] for i in r['canvas']]) for k in ('raf', 'tick')}
print('%s: two channels of %d lines (%d and %d in the editors), %d and %d moves; the page\'s clock moves in steps of %.3f ms'
      % (r['shape'], r['lines'], l['lines'][0], l['lines'][1], l['moves'][0], l['moves'][1], r['clockMs']))
print('%-46s frame gap %6.1f ms, heartbeat gap %6.1f ms (median of %d windows of 2 s) <- baseline'
      % ('idle page, programs drawn', idle['raf'], idle['tick'], len(r['idle'])))
print('%-46s frame gap %6.1f ms, heartbeat gap %6.1f ms (median of %d windows of 2 s)'
      % ('idle page, a plain canvas painted per frame', canvas['raf'], canvas['tick'], len(r['canvas'])))
print('%-46s frame gap %6.0f ms, heartbeat gap %6.0f ms, to result %6.0f ms, to picture %6.0f ms%s'
      % ('first load (paste %.0f + %.0f ms)' % tuple(l['paste']), l['raf'], l['tick'], l['toResult'], l['toPicture'],
         '' if l.get('still', True) else ' (drawing never went still)'))
for title, f, runs in (('K1 macro at its top changed (K1 whole), median', whole, r['whole']),
                       ('one-line edit in the middle of K1, median', mid, r['middle'])):
    print('%-46s frame gap %6.1f ms (max %.1f), heartbeat gap %6.1f ms (max %.1f), to result %6.1f ms (max %.1f), '
          'to paths %6.1f ms (max %.1f), to picture %6.1f ms (max %.1f); %d rounds, quiet time ended %.0f ms after the edit'
          % (title, f['raf'][0], f['raf'][1], f['tick'][0], f['tick'][1], f['toResult'][0], f['toResult'][1],
             f['toPaths'][0], f['toPaths'][1], f['toPicture'][0], f['toPicture'][1], len(runs), med([m['quietEnd'] for m in runs])))
    worst = max(runs, key=lambda m: m['longestStep'])
    print('%-46s %d slices, longest %.0f ms (max %.0f), longest core step %.0f ms (max %.0f, budget %d), '
          '%d steps of 8 ms or more, core steps %.0f ms in all, first slice %.0f ms after the text'
          % ('  the pipeline\'s slices, median', med([m['slices'] for m in runs]), med([m['longestSlice'] for m in runs]),
             max(m['longestSlice'] for m in runs), med([m['longestStep'] for m in runs]), worst['longestStep'],
             worst['longestStepBudget'], med([m['longSteps'] for m in runs]),
             med([m['stepMs'] for m in runs]), med([m['firstSlice'] or 0 for m in runs])))
    print('%-46s K1 resumed after the change in %d of %d rounds, final lists made in an older one\'s room: %d'
          % ('', sum(1 for m in runs if m['resumed'] > 0), len(runs), sum(m['inRoom'] for m in runs)))
    if worst.get('longestStepGrew'):
        print('%-46s the module\'s memory grew in the longest step: %.0f MB to %.0f MB' % ('', *worst['longestStepGrew']))
# What held the main thread: the page's tasks by kind (a paint job's region
# slices are message tasks without pipeline steps), the read-backs that make
# a canvas rasterise (a paint job's flush) and drawImage, the longest task
# with its time in the core's exports, and what ran in the longest gap
# between two frames.
for title, runs in (('K1 whole', r['whole']), ('one-line edit', r['middle'])):
    ts = [m['tasks'] for m in runs if m.get('tasks')]
    if not ts:
        continue
    k = {name: (med([t['kinds'][name]['longest'] for t in ts]), max(t['kinds'][name]['longest'] for t in ts),
                med([t['kinds'][name]['long'] for t in ts])) for name in ('message', 'paint', 'timeout', 'frame', 'idle')}
    print('%-46s longest message task %.0f ms (max %.0f, %d of 16 ms or more; paint slices %.0f ms, max %.0f, %d), '
          'timeout %.0f ms (max %.0f, %d), frame callback %.0f ms (max %.0f, %d), idle callback %.0f ms (max %.0f, %d)'
          % ('  ' + title + ': the page\'s tasks, median', k['message'][0], k['message'][1], k['message'][2],
             k['paint'][0], k['paint'][1], k['paint'][2], k['timeout'][0], k['timeout'][1], k['timeout'][2],
             k['frame'][0], k['frame'][1], k['frame'][2], k['idle'][0], k['idle'][1], k['idle'][2]))
    print('%-46s longest read-back %.0f ms (max %.0f), %d read-backs %.0f ms in all, longest drawImage %.0f ms (max %.0f)'
          % ('', med([t['readLongest'] for t in ts]), max(t['readLongest'] for t in ts), med([t['reads'] for t in ts]),
             med([t['readMs'] for t in ts]), med([t['drawLongest'] for t in ts]), max(t['drawLongest'] for t in ts)))
    lt = max((t['longestTask'] for t in ts if t.get('longestTask')), key=lambda x: x['ms'], default=None)
    if lt:
        top = lt.get('wasmTop')
        print('%-46s longest task: a %s of %.0f ms, %.0f ms in the core%s, read-backs %.0f ms, drawImage %.0f ms: %s'
              % ('', lt['kind'], lt['ms'], lt['wasmMs'], ' (most in %s, %.0f ms)' % (top[0], top[1]) if top else '',
                 lt['readMs'], lt['drawMs'], lt.get('what', '?')))
        nxt = max((t for t in ts if t.get('longestTask')), key=lambda t: t['longestTask']['ms']).get('nextTasks') or []
        print('%-46s next longest in that round: %s' % ('', '; '.join('a %s of %.0f ms (core %.0f%s, drawImage %.0f): %s' % (
            n['kind'], n['ms'], n['wasmMs'], ', most in %s' % n['wasmTop'][0] if n.get('wasmTop') else '', n['drawMs'], n['what'])
            for n in nxt) or 'none'))
        # What it did: per kind of call and target canvas the calls, their time and pixels.
        for what, per in (('canvas calls', lt.get('calls') or {}), ('core exports', lt.get('exports') or {})):
            items = sorted(per.items(), key=lambda kv: -kv[1][1])
            print('%-46s %s: %s' % ('', what, '; '.join('%s %dx %.0f ms%s' % (k, v[0], v[1], ' %.1f Mpx' % (v[2] / 1e6) if len(v) > 2 else '')
                                                        for k, v in items[:8]) or 'none'))
    g = [t['gap'] for t in ts if t.get('gap')]
    if g:
        worst = max(g, key=lambda x: x['ms'])
        print('%-46s in the longest frame gap (%.0f ms): %d tasks (%d messages of %.0f ms, %d timeouts) busy %.0f ms, longest %.0f ms, read-backs %.0f ms'
              % ('', worst['ms'], worst['tasks'], worst['messages'], worst['messageMs'], worst['timeouts'], worst['busyMs'],
                 worst['longest'], worst['readMs']))
gap = max(mid['raf'][0], mid['tick'][0])
print('%-46s longest gap %.2fx the 16 ms target, %.2fx the idle page (%.2fx with the plain canvas), %.2fx the whole-K1 edit, %.2fx the first load'
      % ('one-line edit against the targets', gap / 16, gap / max(idle['raf'], idle['tick']), gap / max(canvas['raf'], canvas['tick']),
         gap / max(whole['raf'][0], whole['tick'][0]), gap / max(l['raf'], l['tick'])))
print('%-46s to paths %.2fx and to picture %.2fx the 60 ms target, %.2fx the whole-K1 edit; to result %.2fx the whole-K1 edit'
      % ('', mid['toPaths'][0] / 60, mid['toPicture'][0] / 60, mid['toPicture'][0] / whole['toPicture'][0], mid['toResult'][0] / whole['toResult'][0]))
p = r['pace']
node = json.loads(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2] not in ('', 'null') else None
# (The first run is left out: node's module is fresh there, the page's long warm.)
for name, key in (('one-line K1 edit', 'middle'), ('K1 whole', 'whole')):
    print('%-46s %7.1f ms in WebKit%s' % ('core at once, ' + name, p[key],
          ', %.1f ms in node: %.2fx' % (node[key], p[key] / node[key]) if node else ''))
if os.environ.get('VQ_TIMELINE'):
    # Each one-line edit's tasks up to a frame after the new paths.
    for k, m in enumerate(r['middle']):
        print('one-line edit %d, paths at %.0f ms, core steps %.0f ms in %d, work ahead %s, memory %.0f MB%s: %s' % (
            k + 1, m['toPaths'], m['stepMs'], m['steps'], 'done' if m['aheadDone'] else 'not done', m['heapBefore'],
            ''.join(', grew at %d ms to %.0f MB' % (at, b) for at, a, b in m['grown']), ' '.join(
            '%s@%d:%s%s%s' % (kind[0], at, ms, '(' + top + ')' if top else '', ' [' + fn + ']' if fn else '')
            for kind, at, ms, top, fn in m['timeline'])))
if r.get('errors'):
    print('page errors: %d, first: %s' % (len(r['errors']), r['errors'][0]))
PY
  stop_shell
done
exit $status
