#!/bin/bash
# A report printed in the shell: print() of the hidden frame opens GTK's print
# dialog and Escape cancels it (the window goes on, the frame goes). Printed
# to a file, each orientation gives an A4 page of that orientation holding the
# report's heading and tool rows: the frame prints under the window's
# frame-src 'none', and the shell sets the page the document's rule asks for.
. "$(dirname "$0")/common.bash"
for tool in pdfinfo pdftotext; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done

# Types a program, opens the cost report and prints it once for each
# orientation in $1; answers the report's tools and the frames left.
report_prints() {
  cat <<JS
const wait = async (f, ms = 20000) => {
  for (let t = 0; t < ms; t += 100) { const v = f(); if (v) return v; await new Promise(res => setTimeout(res, 100)); }
  throw new Error('timed out');
};
localStorage.setItem('onboarding-cost-analysis-mode-seen', 'true');
const ed = await wait(() => document.querySelector('.vq-editor-column[data-channel="k1"] .cm-content'));
const program = ['O2000', 'T0101', 'G0 X50 Z5', 'G1 Z-20 F0.25 S1000', 'T0202', 'G0 X60 Z5', 'G1 Z-20 F0.2 S1000'];
const typed = () => Array.from(ed.querySelectorAll('.cm-line'), l => l.textContent).join('|') === program.join('|');
// Typing starts to count once the editor has settled after the start.
await wait(() => {
  if (typed()) return true;
  ed.focus();
  document.execCommand('selectAll');
  program.forEach((line, i) => {
    if (i) document.execCommand('insertParagraph');
    document.execCommand('insertText', false, line);
  });
  return false;
});
await new Promise(res => setTimeout(res, 1000));
document.querySelector('button[data-action="misc"]').click();
(await wait(() => document.querySelector('[data-menu="misc"] [data-entry="cost-mode"]'))).click();
(await wait(() => document.querySelector('[data-banner="cost"] [data-action="report"]'))).click();
const report = await wait(() => document.querySelector('[data-report="cost"]'));
const r = { tools: Array.from(report.querySelectorAll('[data-table="tools"] tbody tr'), tr => tr.children[0].textContent) };
for (const landscape of [$1]) {
  const box = report.querySelector('[data-field="landscape"]');
  if (box.checked !== landscape) box.click();
  await new Promise(res => setTimeout(res, 300));
  report.querySelector('[data-action="print"]').click();
  await wait(() => document.querySelector('body > iframe'));
  await wait(() => !document.querySelector('body > iframe'), 60000);
}
r.frames = document.querySelectorAll('iframe').length;
return r;
JS
}

# The dialog opens with the page the printout asks for; Escape cancels.
export VELQUOR_TEST_EVAL=$(report_prints true)
start_shell
wait_for "^vq-test: print-dialog main A4 landscape" 60
ID=$(window_id '^Print$') || fail "no print dialog"
sleep 1
xdotool windowfocus --sync "$ID" 2>/dev/null || xdotool windowfocus "$ID"
xdotool key Escape
wait_for "^vq-test: eval main " 30
check_json "$(eval_result main)" "r['tools'] == ['T0101', 'T0202'] and r['frames'] == 0"
kill -0 "$VQ_PID" 2>/dev/null || fail "the shell ended after the cancelled print"
grep -q "^vq-test: print-finished" "$WORK/out" && fail "a cancelled print printed"
kill "$VQ_PID"
wait "$VQ_PID" 2>/dev/null
VQ_PID=

# Printed to files: landscape, then portrait.
mkdir -p "$WORK/pdf"
export VELQUOR_TEST_PRINT_PDF=$WORK/pdf
export VELQUOR_TEST_EVAL=$(report_prints "true, false")
start_shell
wait_for "^vq-test: eval main " 120
check_json "$(eval_result main)" "r['tools'] == ['T0101', 'T0202'] and r['frames'] == 0"
[ "$(grep -c '^vq-test: print-finished main' "$WORK/out")" -eq 2 ] || fail "two prints should have finished"
grep -q "^vq-test: print-dialog main A4 portrait" "$WORK/out" || fail "the portrait page was not asked for"
for n in 1 2; do
  pdf=$WORK/pdf/print-$n.pdf
  [ -s "$pdf" ] || fail "no $pdf"
  text=$(pdftotext "$pdf" -)
  for want in "Cost Analysis Report — O2000" "PER-TOOL COST BREAKDOWN" T0101 T0202; do
    grep -qF -- "$want" <<<"$text" || fail "print-$n.pdf lacks '$want': $text"
  done
done
size() { pdfinfo "$1" | sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\).*/\1 \2/p' | awk '{printf "%dx%d", $1 + 0.5, $2 + 0.5}'; }
[ "$(size "$WORK/pdf/print-1.pdf")" = 842x595 ] || fail "landscape page: $(size "$WORK/pdf/print-1.pdf")"
[ "$(size "$WORK/pdf/print-2.pdf")" = 595x842 ] || fail "portrait page: $(size "$WORK/pdf/print-2.pdf")"
echo "PASS"
