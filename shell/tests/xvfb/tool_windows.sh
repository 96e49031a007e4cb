#!/bin/bash
# Tool windows on the shared web context: created by the main document, a
# second request focuses the open one, host operations only for "main" and
# "calc", program commands for every window, local storage shared, a window's
# minimum size kept when it is made smaller, and the process living on until
# its last window closes.
. "$(dirname "$0")/common.bash"

export VELQUOR_TEST_EVAL="
const V = window.__VELQUOR__;
const r = {};
localStorage.setItem('vq-shared', 'from-main');
const open = async (label, url) => {
  const labels = await V.invoke('plugin:window|get_all_windows');
  if (labels.includes(label)) { await V.invoke('plugin:window|set_focus', { label }); return 'focused'; }
  await V.invoke('plugin:webview|create_webview_window', { label, url, title: label, width: 500, height: 400 });
  return 'created';
};
r.first = await open('calc', 'calculator.html');
r.iso = await open('isotol', 'iso-tolerance.html');
r.second = await open('calc', 'calculator.html');
try { await V.invoke('plugin:webview|create_webview_window', { label: 'calc', url: 'calculator.html' }); } catch (e) { r.duplicate = e; }
try { await V.invoke('plugin:webview|create_webview_window', { label: 'x', url: 'https://example.com/' }); } catch (e) { r.foreign = e; }
r.windows = await V.invoke('plugin:window|get_all_windows');
await V.invoke('plugin:webview|create_webview_window', { options: { label: 'setupsheet', url: 'setup-sheet.html',
  title: 'setupsheet', width: 1200, height: 820, minWidth: 800, minHeight: 500 } });
return r;"
export VELQUOR_TEST_EVAL_CALC="
return { label: window.__VELQUOR__.label, version: await window.__VELQUOR__.invoke('plugin:app|version'),
         shared: localStorage.getItem('vq-shared'), href: location.href };"
export VELQUOR_TEST_EVAL_ISOTOL="
const r = { href: location.href };
try { await window.__VELQUOR__.invoke('plugin:app|version'); r.version = 'allowed'; } catch (e) { r.version = e; }
try { await window.__VELQUOR__.invoke('read_file_content', { path: '/nonexistent/p.nc' }); } catch (e) { r.command = e; }
return r;"

start_shell
wait_for "^vq-test: eval main " 40
wait_for "^vq-test: eval calc " 40
wait_for "^vq-test: eval isotol " 40
check_json "$(eval_result main)" "r['first'] == 'created' and r['iso'] == 'created' and r['second'] == 'focused'"
check_json "$(eval_result main)" "r['duplicate'] == 'a window with the label \`calc\` already exists'"
check_json "$(eval_result main)" "r['foreign'] == 'windows show only documents of the application'"
check_json "$(eval_result main)" "r['windows'] == ['main', 'calc', 'isotol']"
[ "$(grep -c '^vq-test: window-created calc' "$WORK/out")" = 1 ] || fail "calc created more than once"
grep -q "^vq-test: focus calc" "$WORK/out" || fail "calc not focused"
check_json "$(eval_result calc)" "r['label'] == 'calc' and r['version'] == '1.5.8' and r['shared'] == 'from-main'"
check_json "$(eval_result calc)" "r['href'] == 'velquor://app/calculator.html'"
check_json "$(eval_result isotol)" "r['version'] == 'Command plugin:app|version not allowed by ACL'"
check_json "$(eval_result isotol)" "r['command'] == 'No such file or directory (os error 2)'"
check_json "$(eval_result isotol)" "r['href'] == 'velquor://app/iso-tolerance.html'"

# The setup sheet cannot be made smaller than its minimum size.
SHEET=$(window_id '^setupsheet$') || fail "no setup sheet window"
sleep 0.5
xdotool windowsize "$SHEET" 300 200
sleep 1
GEOM=$(xwininfo -id "$SHEET")
W=$(echo "$GEOM" | awk '/Width:/ {print $2}')
H=$(echo "$GEOM" | awk '/Height:/ {print $2}')
[ "$W" -ge 800 ] && [ "$H" -ge 500 ] || fail "the setup sheet was made ${W}x${H}, below its minimum 800x500"
"$XHELPER" close "$SHEET"

# Closing the main window leaves the process running for the tool windows.
"$XHELPER" close "$(window_id '^Velquor CNC Editor by Dravelin$')"
wait_for "^vq-test: window-closed main" 10
sleep 1
kill -0 "$VQ_PID" 2>/dev/null || fail "process ended with tool windows open"
"$XHELPER" close "$(window_id '^isotol$')"
"$XHELPER" close "$(window_id '^calc$')"
wait_exit 20
RC=$?
[ "$RC" = 0 ] || fail "exit status $RC"
echo "PASS"
