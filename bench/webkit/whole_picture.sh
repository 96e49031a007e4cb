#!/bin/bash
# A whole new picture of the lathe view in the shell's WebKitGTK view, two
# channels of 100,000 lines (a shop program): after a wheel step, a fit to
# the screen and a theme switch, the time to the view's last drawing and the
# longest heartbeat gap meanwhile (and the time in the core's raster), as ratios to a plain canvas of the view's
# size painted and shown in the same run. Given a second shell (one embedding
# the documents and core of an earlier revision), it is measured too, right
# after, and the ratios of the two are printed. VQ_ROUNDS: rounds a change
# (5 by default); VQ_WAIT_MS: a further wait before each change (0 by
# default; 35000 shows the first picture after the view's workers were ended).
#   xvfb-run -a -s "-screen 0 1600x1000x24" bench/webkit/whole_picture.sh SHELL-BINARY [EARLIER-SHELL-BINARY]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
VQ=$1
. "$here/common.bash"
VELQUOR_TEST_EVAL=$(printf "const VQ_ROUNDS = %d, VQ_WAIT_MS = %d;\n" "${VQ_ROUNDS:-5}" "${VQ_WAIT_MS:-0}"; cat "$here/large_program_text.js" "$here/whole_picture.js")
export VELQUOR_TEST_EVAL

# One shell's reply (JSON), the shell ended after it; polled every 0.1 s:
# ten minutes, and the waits.
measure() { shell_reply whole_picture "$1" $((6000 + ${VQ_ROUNDS:-5} * 3 * ${VQ_WAIT_MS:-0} / 100)); }

AFTER=$(measure "$1") || exit 1
BEFORE=null
if [ -n "${2:-}" ]; then BEFORE=$(measure "$2") || exit 1; fi
[ -n "${VQ_BENCH_RAW:-}" ] && echo "$AFTER" && echo "$BEFORE"
echo "webkit whole picture: load:$(uptime | sed 's/.*load average//')"
python3 - "$AFTER" "$BEFORE" <<'PY'
import json, sys

def load(text):
    r = json.loads(text)
    if r is not None and (not isinstance(r, dict) or 'error' in r):
        sys.exit('whole_picture: ' + text)
    return r

after, before = load(sys.argv[1]), load(sys.argv[2])

def med(xs):
    s = sorted(xs)
    n = len(s)
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2

def table(name, r):
    base = r['baseline']
    print('%s: 2 x %d lines, view canvas %s, wasm SIMD %s (WebKitGTK; ms from the change, median of %d)'
          % (name, r['lines'], r['size'], 'taken' if r['simd'] else 'refused', len(next(iter(r['rows'].values())))))
    print('baseline: a plain canvas of the same size painted whole and shown %.1f ms' % base)
    print('change            to last pixel  /baseline  longest gap  worst gap  in the raster   all to last pixel')
    out = {}
    for change in ('wheel zoom', 'fit to screen', 'theme switch'):
        runs = r['rows'][change]
        pics = [x['picture'] if x['picture'] is not None else float('nan') for x in runs]
        gaps = [x['longest'] for x in runs]
        m = med(pics)
        out[change] = m
        print('%-17s %13.1f %10.2f %12.1f %10.1f %14.1f   %s'
              % (change, m, m / base, med(gaps), max(gaps), med([x['raster'] for x in runs]), ' '.join('%.0f' % p for p in pics)))
    return out

a = table('this build', after)
if before:
    b = table('the earlier build', before)
    print('change            this / earlier')
    for change in a:
        print('%-17s %14.2f' % (change, a[change] / b[change]))
PY
