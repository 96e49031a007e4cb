#!/bin/bash
# "Update now" with an edited K1: before the restart the close request's
# unsaved-work question comes; Cancel keeps the program running, the
# executable unchanged and the dialog offering the update again.
. "$(dirname "$0")/common.bash"
. "$(dirname "$0")/update_common.bash"

routes slow '"delay": 0.05'
export VELQUOR_TEST_EVAL="
const sleep = (ms) => new Promise((res) => setTimeout(res, ms));
for (let i = 0; i < 150 && !document.querySelector('.vq-editor-column[data-channel=\"k1\"] .cm-content'); i++) await sleep(100);
const ed = document.querySelector('.vq-editor-column[data-channel=\"k1\"] .cm-content');
ed.focus();
document.execCommand('insertText', false, 'G0 X10 Z2');
await sleep(400);
await window.__VELQUOR__.invoke('check_for_update');
for (let i = 0; i < 100 && !document.querySelector('.update-dialog-now'); i++) await sleep(100);
document.querySelector('.update-dialog-now').click();
await sleep(100);
const r = { installing: !document.querySelector('.update-dialog-now') };
for (let i = 0; i < 300 && !document.querySelector('.update-dialog-now'); i++) await sleep(100);
r.nowAgain = !!document.querySelector('.update-dialog-now');
r.error = document.querySelector('.update-dialog-error')?.textContent ?? null;
r.typed = ed.textContent;
return r;"
start_shell
wait_for "close-prompt main" 60
sleep 0.5
[ -n "${VQ_SCREENSHOT:-}" ] && "$XHELPER" shot "$VQ_SCREENSHOT"
[ "$(sha256sum <"$VQ")" = "$ORIGINAL" ] || fail "the executable was replaced before the question was answered"
xdotool key Escape
wait_for "close-prompt-answer main cancel" 20
wait_for "update-cancelled" 20
wait_for "^vq-test: eval main " 40
R=$(eval_result main)
check_json "$R" "r['installing'] and r['nowAgain'] and r['error'] is None and 'G0 X10 Z2' in r['typed']"
kill -0 "$VQ_PID" 2>/dev/null || fail "the program ended though Cancel was chosen"
grep -q "update-restart" "$WORK/out" && fail "the program restarted"
[ "$(sha256sum <"$VQ")" = "$ORIGINAL" ] || fail "the executable changed after Cancel"
[ "$(ls -A "$WORK/bin")" = "velquor" ] || fail "stray files: $(ls -A "$WORK/bin")"
echo "PASS"
