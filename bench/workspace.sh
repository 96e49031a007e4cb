#!/bin/bash
# Key-to-paint latency of the program editor in the shell's WebKitGTK view,
# with an empty program and with a 100,000-line program, and the time from
# the drop of that program to its drawing. Printed as ratios to the empty
# program's latency measured in the same run and to the 30 ms target.
#   xvfb-run -a -s "-screen 0 1600x1000x24" bench/workspace.sh SHELL-TEST-BINARY XHELPER
# (the test build, build/native/shell/velquor-test: it reads the test seams)
set -uo pipefail
VQ=$1
XHELPER=$2
KEYS=40
WORK=$(mktemp -d /tmp/vq-bench.XXXXXX)
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache VELQUOR_TEST_LOG=1
mkdir -p "$HOME"
trap 'kill $VQ_PID $HELPER_PID 2>/dev/null; rm -rf "$WORK"' EXIT
HELPER_PID=

python3 - "$WORK/big.nc" <<'PY'
import sys
lines = ['O1000 (BENCH)', 'T0101', 'G96 S200 M3', 'G0 X60 Z2']
for i in range(100000 - 5):
    d = 58 - (i % 500) * 0.1
    lines.append('G1 X%.2f Z%.2f F0.2' % (d, -(i % 97) * 0.5) if i % 2 else 'G0 X%.2f Z1' % d)
lines.append('M30')
open(sys.argv[1], 'w').write('\n'.join(lines) + '\n')
PY

export VELQUOR_TEST_EVAL="
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const content = () => document.querySelector('.vq-editor-column[data-channel=\"k1\"] .cm-content');
for (let i = 0; i < 300 && !content(); i++) await sleep(100);
// Key event to the first frame after the field changed.
const measure = async (n, signal) => {
  const got = [];
  let pending = null;
  const onKey = () => { pending = performance.now(); };
  const observer = new MutationObserver(() => {
    if (pending === null) return;
    const t0 = pending;
    pending = null;
    requestAnimationFrame(() => got.push(performance.now() - t0));
  });
  observer.observe(content(), { childList: true, subtree: true, characterData: true });
  window.addEventListener('keydown', onKey, true);
  content().focus();
  await window.__VELQUOR__.invoke(signal).catch(() => {});
  for (let i = 0; i < 600 && got.length < n; i++) await sleep(50);
  observer.disconnect();
  window.removeEventListener('keydown', onKey, true);
  got.sort((a, b) => a - b);
  return { median: got[Math.floor(got.length / 2)], count: got.length };
};
const empty = await measure($KEYS, 'bench_ready_empty');
let dropped = null;
await window.__VELQUOR__.listen('velquor://drag-drop', (e) => { if (e.payload.type === 'drop') dropped = performance.now(); });
await window.__VELQUOR__.invoke('bench_ready_drop').catch(() => {});
const status = () => document.querySelector('.vq-editor-column[data-channel=\"k1\"] .vq-editor-status').textContent;
for (let i = 0; i < 1200 && !(dropped && status().endsWith('/ 100001') && document.querySelector('.vq-view-area canvas')); i++) await sleep(10);
const load = dropped ? performance.now() - dropped : null;
await sleep(1500);
const big = await measure($KEYS, 'bench_ready_big');
return { empty, big, load };"

wait_log() { for _ in $(seq 600); do grep -q -- "$1" "$WORK/out" && return 0; sleep 0.1; done; echo "timed out: $1"; cat "$WORK/err"; exit 1; }
type_keys() { for _ in $(seq "$KEYS"); do xdotool type --delay 0 "x"; sleep 0.08; done; }

"$VQ" >"$WORK/out" 2>"$WORK/err" &
VQ_PID=$!
wait_log "command main bench_ready_empty"
type_keys
wait_log "command main bench_ready_drop"
"$XHELPER" drag 300 300 "$WORK/big.nc" >"$WORK/helper" 2>&1 &
HELPER_PID=$!
for _ in $(seq 100); do grep -q ready "$WORK/helper" && break; sleep 0.1; done
sleep 0.5
xdotool mousemove 340 320; sleep 0.2; xdotool mousedown 1
for p in 330:310 320:300 300:280 260:240 200:200; do xdotool mousemove "${p%:*}" "${p#*:}"; sleep 0.1; done
sleep 0.3; xdotool mouseup 1
wait_log "command main bench_ready_big"
# The drop source window may hold the focus; the editor's window gets it back.
xdotool search --name '^Velquor CNC Editor' windowactivate 2>/dev/null
type_keys
wait_log "^vq-test: eval main "
R=$(grep '^vq-test: eval main ' "$WORK/out" | head -1 | sed 's/^vq-test: eval main //')
python3 - "$R" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
e, b = r['empty']['median'], r['big']['median']
print('workspace: key to paint, empty program      %.1f ms (%d keys)' % (e, r['empty']['count']))
print('workspace: key to paint, 100,000 lines      %.1f ms (%d keys), %.2fx the empty program, %.2fx the 30 ms target' % (b, r['big']['count'], b / e, b / 30))
print('workspace: drop to drawing, 100,000 lines   %s' % ('%.0f ms' % r['load'] if r['load'] is not None else 'not reached'))
PY
