#!/bin/bash
# One-line edits in the middle of K1 in the shell's WebKitGTK view, two
# channels of 100,000 lines (a shop program): an edit that grows the part's
# box (a straight cut's X beyond the part) against one that does not (an X
# changed by a hundredth), in turns. Prints per kind the median and max time
# from the end of the quiet time to the result, to the path layer's new
# pixels, to the minimap's and to the completed picture, the longest
# heartbeat gap, and the minimap's time in the core and its tasks. Given a
# second shell (one embedding the documents and core of an earlier
# revision), it is measured too, right after, and the ratios of the two are
# printed. VQ_ROUNDS: edits of each kind (7 by default);
# VQ_TIMELINE=1 prints each edit's core calls by task (m minimap, p path
# layer, s pipeline steps: start@ms after the quiet time:length).
#   xvfb-run -a -s "-screen 0 1600x1000x24" bench/webkit/box_edit.sh SHELL-BINARY [EARLIER-SHELL-BINARY]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
VQ=$1
. "$here/common.bash"
VELQUOR_TEST_EVAL=$(printf "const VQ_ROUNDS = %d, VQ_TIMELINE = %s;\n" "${VQ_ROUNDS:-7}" "$([ -n "${VQ_TIMELINE:-}" ] && echo true || echo false)"; cat "$here/large_program_text.js" "$here/page_watch.js" "$here/box_edit.js")
export VELQUOR_TEST_EVAL

# One shell's reply (JSON), the shell ended after it.
measure() { shell_reply box_edit "$1" 6000; }

AFTER=$(measure "$1") || exit 1
BEFORE=null
if [ -n "${2:-}" ]; then BEFORE=$(measure "$2") || exit 1; fi
[ -n "${VQ_BENCH_RAW:-}" ] && echo "$AFTER" && echo "$BEFORE"
echo "webkit box edit: load:$(uptime | sed 's/.*load average//')"
python3 - "$AFTER" "$BEFORE" <<'PY'
import json, os, sys

def load(text):
    r = json.loads(text)
    if r is not None and (not isinstance(r, dict) or 'error' in r):
        sys.exit('box_edit: ' + text)
    for kind in ('growing', 'inside') if r else ():
        bad = [m for m in r[kind] if 'error' in m]
        if bad:
            sys.exit('box_edit: %s edit: %s' % (kind, json.dumps(bad[0])))
    return r

after, before = load(sys.argv[1]), load(sys.argv[2])

def med(xs):
    s = sorted(xs)
    n = len(s)
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2

KINDS = (('growing', 'edit that grows the box'), ('inside', 'edit inside the box'))
COLS = (('toResult', 'to result'), ('toPaths', 'to paths'), ('toMinimap', 'to minimap'), ('toPicture', 'to picture'),
        ('tick', 'heartbeat gap'))

def table(name, r):
    print('%s: 2 x %d lines (shop program), one-line edits in the middle of K1, ms from the end of the quiet time, median (max) of %d'
          % (name, r['lines'], len(r['growing'])))
    out = {}
    for kind, title in KINDS:
        runs = r[kind]
        f = {}
        cells = []
        for key, label in COLS:
            xs = [m[key] for m in runs if m[key] is not None]
            f[key] = med(xs) if xs else float('nan')
            cells.append('%s %s' % (label, '%.0f (%.0f)' % (f[key], max(xs)) if xs else '-'))
        out[kind] = f
        print('  %-24s %s' % (title, ', '.join(cells)))
        print('  %-24s minimap: %.0f ms in the core over %d tasks, %.0f ms from its first raster call to its pixels; to picture each: %s'
              % ('', med([m['miniMs'] for m in runs]), med([m['miniTasks'] for m in runs]), med([m['miniSpan'] for m in runs]),
                 ' '.join('%.0f' % m['toPicture'] for m in runs)))
    if os.environ.get('VQ_TIMELINE'):
        for kind, title in KINDS:
            for k, m in enumerate(r[kind]):
                print('  %s %d, result at %.0f, picture at %.0f: %s' % (kind, k + 1, m['toResult'], m['toPicture'], m['timeline']))
    if r.get('errors'):
        print('  page errors: %d, first: %s' % (len(r['errors']), r['errors'][0]))
    return out

a = table('this build', after)
if before:
    b = table('the earlier build', before)
    print('this / earlier (medians)')
    for kind, title in KINDS:
        print('  %-24s %s' % (title, ', '.join('%s %.2f' % (label, a[kind][key] / b[kind][key]) for key, label in COLS
                                               if key != 'toMinimap' and b[kind][key] == b[kind][key] and b[kind][key] > 0)))
PY
