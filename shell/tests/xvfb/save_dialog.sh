#!/bin/bash
# The save dialog driven by the keyboard: the typed name without extension is
# saved with the filter's extension added; Escape cancels with null; a
# download made by the document is offered through the same dialog.
. "$(dirname "$0")/common.bash"

mkdir -p "$WORK/saved" "$HOME/Downloads"
export VELQUOR_TEST_EVAL="
const V = window.__VELQUOR__;
const r = {};
r.saved = await V.invoke('save_file_dialog', { content: 'a\tb\n', defaultFilename: 'sheet.xls',
  filterName: 'Excel (XLS)', filterExt: 'xls' });
r.cancelled = await V.invoke('save_binary_file_dialog', { contentBase64: 'UEsDBA==',
  defaultFilename: 'r.xlsx', defaultDir: '', filterName: 'Excel Workbook (XLSX)', filterExt: 'xlsx' });
const a = document.createElement('a');
a.href = URL.createObjectURL(new Blob(['0\\nEOF\\n'], { type: 'application/dxf' }));
a.download = 'path.dxf';
document.body.append(a);
a.click();
return r;"

start_shell
wait_for "^vq-test: dialog-shown Save file" 40
ID=$(window_id '^Save file$') || fail "no save dialog"
sleep 1
xdotool windowfocus --sync "$ID" 2>/dev/null || xdotool windowfocus "$ID"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$WORK/saved/report"
xdotool key Return
wait_for "^vq-test: dialog-closed $WORK/saved/report.xls" 20

# The second dialog is cancelled.
for _ in $(seq 100); do
  [ "$(grep -c '^vq-test: dialog-shown Save file' "$WORK/out")" -ge 2 ] && break
  sleep 0.1
done
sleep 1
ID=$(window_id '^Save file$') || fail "no second dialog"
xdotool windowfocus --sync "$ID" 2>/dev/null || xdotool windowfocus "$ID"
xdotool key Escape
wait_for "^vq-test: eval main " 20
check_json "$(eval_result main)" "r['saved'] == '$WORK/saved/report.xls' and r['cancelled'] is None"
[ "$(cat "$WORK/saved/report.xls")" = "$(printf 'a\tb')" ] || fail "content: $(cat "$WORK/saved/report.xls")"
[ -e "$WORK/saved/report" ] && fail "the name without extension was written"

# The download's dialog proposes its name in the Downloads folder.
for _ in $(seq 100); do
  [ "$(grep -c '^vq-test: dialog-shown Save file' "$WORK/out")" -ge 3 ] && break
  sleep 0.1
done
sleep 1
ID=$(window_id '^Save file$') || fail "no download dialog"
xdotool windowfocus --sync "$ID" 2>/dev/null || xdotool windowfocus "$ID"
xdotool key Return
wait_for "^vq-test: download-finished file://$HOME/Downloads/path.dxf" 20
[ "$(cat "$HOME/Downloads/path.dxf")" = "$(printf '0\nEOF')" ] || fail "download: $(cat "$HOME/Downloads/path.dxf")"
echo "PASS"
