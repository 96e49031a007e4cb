#!/bin/bash
# A real XDND drag of a file from another program onto the main window reaches
# the document once as "drop" with the file's absolute path (after "enter"),
# and WebKit's own HTML5 drop does not fire as well.
. "$(dirname "$0")/common.bash"

printf 'O1000\n' >"$WORK/dropped.nc"
export VELQUOR_TEST_EVAL="
const got = [];
let html5 = 0;
document.addEventListener('drop', () => { html5++; }, true);
await window.__VELQUOR__.listen('velquor://drag-drop', e => got.push(e.payload));
for (let i = 0; i < 300 && !got.some(p => p.type === 'drop'); i++) await new Promise(r => setTimeout(r, 100));
await new Promise(r => setTimeout(r, 500));
return { got, html5 };"

start_shell
wait_for "^vq-test: command main plugin:event.listen" 40
begin_drag "$WORK/dropped.nc"
for p in 330:310 320:300 300:280 260:240 200:200 150:150 120:120 100:100; do
  xdotool mousemove "${p%:*}" "${p#*:}"
  sleep 0.1
done
sleep 0.3
xdotool mouseup 1
wait_for "^vq-test: eval main " 40
R=$(eval_result main)
check_json "$R" "[p['type'] for p in r['got']].count('drop') == 1 and r['html5'] == 0"
check_json "$R" "[p for p in r['got'] if p['type'] == 'drop'][0]['paths'] == ['$WORK/dropped.nc']"
check_json "$R" "r['got'][0]['type'] == 'enter' and r['got'][0]['paths'] == ['$WORK/dropped.nc']"
check_json "$R" "'leave' not in [p['type'] for p in r['got']]"
check_json "$R" "(lambda d: d['position']['x'] == 100 and d['position']['y'] == 100)([p for p in r['got'] if p['type'] == 'drop'][0])"
echo "PASS"
