#!/bin/bash
# A program file dragged by XDND from another program onto the right half of
# the main window in two-channel mode is loaded into K2, once, and K1 stays
# empty.
. "$(dirname "$0")/common.bash"

printf 'O2000\r\nG0 X10 Z2\r\n' >"$WORK/right.nc"
export VELQUOR_TEST_EVAL="
const K = 'gcode-simulator-last-config-v2';
if (localStorage.getItem(K) === null) {
  localStorage.setItem(K, JSON.stringify({ mode: '2-channel' }));
  location.reload();
  return 'reloading';
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const text = (c) => Array.from(document.querySelectorAll('.vq-editor-column[data-channel=\"' + c + '\"] .cm-line'), (l) => l.textContent).join('\n');
for (let i = 0; i < 300 && !document.querySelector('.vq-editor-column[data-channel=\"k2\"] .cm-content'); i++) await sleep(100);
let drops = 0;
await window.__VELQUOR__.listen('velquor://drag-drop', (e) => { if (e.payload.type === 'drop') drops++; });
for (let i = 0; i < 300 && !text('k2').includes('O2000'); i++) await sleep(100);
await sleep(700);
return { k1: text('k1'), k2: text('k2'), drops, width: window.innerWidth, ratio: window.devicePixelRatio };"

start_shell
wait_for '^vq-test: eval main "reloading"' 40
# The reloaded document subscribes to the drag events again.
for _ in $(seq 400); do
  [ "$(grep -c '^vq-test: command main plugin:event.listen' "$WORK/out")" -ge 3 ] && break
  sleep 0.1
done
begin_drag "$WORK/right.nc"
for p in 360:330 420:340 520:360 640:380 760:390 880:400 980:400 1050:400; do
  xdotool mousemove "${p%:*}" "${p#*:}"
  sleep 0.1
done
sleep 0.3
xdotool mouseup 1
for _ in $(seq 400); do
  [ "$(grep -c '^vq-test: eval main ' "$WORK/out")" -ge 2 ] && break
  sleep 0.1
done
R=$(grep '^vq-test: eval main ' "$WORK/out" | sed -n 2p | sed 's/^vq-test: eval main //')
[ -n "$R" ] || fail "no result from the reloaded document"
check_json "$R" "r['k2'].split('\\n')[:2] == ['O2000', 'G0 X10 Z2']"
check_json "$R" "r['k2'].count('O2000') == 1 and r['k1'] == ''"
check_json "$R" "r['drops'] == 1"
echo "PASS"
