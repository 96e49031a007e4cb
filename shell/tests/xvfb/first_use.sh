#!/bin/bash
# The main window as a new user meets it: every symbol of the transport bar
# and the other panels is drawn by a font (none is the missing-glyph box), and
# closing the window with an edited program asks first; Cancel keeps it.
. "$(dirname "$0")/common.bash"

export VELQUOR_TEST_EVAL="
const r = {};
for (let i = 0; i < 150 && !document.querySelector('.vq-transport button'); i++) await new Promise(res => setTimeout(res, 100));
await document.fonts.ready;
const font = getComputedStyle(document.querySelector('.vq-transport button')).font;
const shown = Array.from(document.querySelectorAll('.vq-transport button'), b => b.textContent.trim()).filter(s => s && !/^[0-9.×A-Za-z ]+$/.test(s));
const symbols = [...new Set(shown.concat(['⏮', '⏪', '⏩', '⏭', '⏸', '⏱', '📐', '📍', '🔗', '🔒', '🧮', '📋']))];
const c = document.createElement('canvas');
c.width = 64; c.height = 64;
const ctx = c.getContext('2d', { willReadFrequently: true });
const ink = (s) => { ctx.clearRect(0, 0, 64, 64); ctx.font = font; ctx.textBaseline = 'middle'; ctx.fillStyle = '#000'; ctx.fillText(s, 8, 32); return Array.from(ctx.getImageData(0, 0, 64, 64).data).join(','); };
// A private-use character no font has: what the missing-glyph box looks like here.
const box = ink(String.fromCodePoint(0xF0000));
r.font = font;
r.checked = symbols;
r.missing = symbols.filter(s => ink(s) === box);
r.blank = symbols.filter(s => !/[1-9]/.test(ink(s)));
const ed = document.querySelector('.vq-editor-column[data-channel=\"k1\"] .cm-content');
ed.focus();
document.execCommand('insertText', false, 'G0 X10 Z2');
await new Promise(res => setTimeout(res, 400));
r.typed = ed.textContent;
return r;"
start_shell
wait_for "load-finished main velquor://app/index.html" 30
ID=$(window_id '^Velquor CNC Editor by Dravelin$') || fail "no main window"
wait_for "^vq-test: eval main " 30
R=$(eval_result main)
check_json "$R" "len(r['checked']) >= 12 and r['missing'] == [] and r['blank'] == []"
check_json "$R" "'G0 X10 Z2' in r['typed']"

# The edited program makes the close request ask; Escape (Cancel) keeps the window.
sleep 0.5
"$XHELPER" close "$ID"
wait_for "close-prompt main" 20
sleep 0.5
xdotool key Escape
wait_for "close-prompt-answer main cancel" 20
sleep 0.5
kill -0 "$VQ_PID" 2>/dev/null || fail "the window closed though Cancel was chosen"
grep -q "window-closed main" "$WORK/out" && fail "the main window closed"
echo "PASS"
