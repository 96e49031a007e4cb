#!/bin/bash
# The main window: title and size, its document from the embedded assets under
# the policy (the wasm core running, an unhashed inline script refused),
# the bridge, navigation kept on the application's origin, the exit with
# status 0 when it closes, and local storage kept for the next start.
. "$(dirname "$0")/common.bash"

printf 'G0 X1\r\nM30\n' >"$WORK/a.nc"
export VELQUOR_TEST_EVAL="
// A refused blob: or data: document ends as a failed load of this one, which
// runs this script again: a second run answers with the first one's result.
if (window.__vqRun) return await window.__vqRun;
window.__vqRun = (async () => {
const r = {};
r.href = location.href;
r.secure = window.isSecureContext;
localStorage.setItem('vq-probe', 'kept');
r.storage = localStorage.getItem('vq-probe');
const s = document.createElement('script');
s.textContent = 'window.__unhashed = 1';
document.head.append(s);
r.unhashed = window.__unhashed || 0;
const violations = [];
document.addEventListener('securitypolicyviolation', e => violations.push(e.violatedDirective + ' ' + e.blockedURI));
try { await fetch('https://example.org/data'); r.fetched = 'allowed'; } catch (e) { r.fetched = 'blocked'; }
await new Promise(res => setTimeout(res, 200));
r.violations = violations;
try { await WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0])); r.wasm = true; } catch (e) { r.wasm = String(e); }
for (let i = 0; i < 150 && !window.__velquorCore; i++) await new Promise(res => setTimeout(res, 100));
const core = window.__velquorCore;
r.core = core ? core.call('jsNumberToString', [1e21]) : 'not loaded';
try { core.call('jsToFixed', [1, 200]); r.coreError = 'none'; } catch (e) { r.coreError = e.name; }
r.version = await window.__VELQUOR__.invoke('plugin:app|version');
r.read = await window.__VELQUOR__.invoke('read_file_content', { path: '$WORK/a.nc' });
try { await window.__VELQUOR__.invoke('read_file_content', { path: '$WORK/a.dxf' }); } catch (e) { r.refused = e; }
try { await window.__VELQUOR__.invoke('no_such_command', {}); } catch (e) { r.unknown = e; }
try { await window.__VELQUOR__.invoke('read_file_content', { path: 'a\uD800.nc' }); } catch (e) { r.surrogate = e; }
r.rawSurrogate = JSON.parse(await window.webkit.messageHandlers.velquor.postMessage('{\"cmd\":\"read_file_content\",\"args\":{\"path\":\"\\\\udc00\"}}'));
location.href = 'https://example.com/';
await new Promise(res => setTimeout(res, 500));
r.stayed = location.href;
// Documents of its own making (blob:, data:) never replace the editor either.
location.href = URL.createObjectURL(new Blob(['<h1>replaced</h1>'], { type: 'text/html' }));
await new Promise(res => setTimeout(res, 500));
location.href = 'data:text/html,<h1>replaced</h1>';
await new Promise(res => setTimeout(res, 500));
r.stayedOwn = location.href + ' ' + document.querySelectorAll('h1').length;
return r;
})();
return await window.__vqRun;"
start_shell
wait_for "load-finished main velquor://app/index.html" 30
ID=$(window_id '^Velquor CNC Editor by Dravelin$') || fail "no main window"
GEOM=$(xwininfo -id "$ID")
echo "$GEOM" | grep -q "Width: 1400" || fail "width: $GEOM"
echo "$GEOM" | grep -q "Height: 900" || fail "height: $GEOM"

wait_for "^vq-test: eval main " 30
R=$(eval_result main)
check_json "$R" "r['href'] == 'velquor://app/index.html' and r['secure'] and r['storage'] == 'kept'"
check_json "$R" "r['unhashed'] == 0 and r['wasm'] is True and r['version'] == '1.5.8'"
# The core itself runs in WebKit, its errors (wasm exceptions) caught inside.
check_json "$R" "r['core'] == '1e+21' and r['coreError'] == 'CoreError'"
check_json "$R" "r['read'] == 'G0 X1\r\nM30\n' and r['refused'] == 'Unsupported file type: .dxf'"
check_json "$R" "r['unknown'] == 'Command no_such_command not found'"
check_json "$R" "r['fetched'] == 'blocked' and any(v.startswith('connect-src https://example.org') for v in r['violations'])"
check_json "$R" "r['stayed'] == 'velquor://app/index.html'"
grep -q "navigation-refused main https://example.com/" "$WORK/out" || fail "navigation not refused"
check_json "$R" "r['stayedOwn'] == 'velquor://app/index.html 0'"
grep -q "navigation-refused main blob:velquor://app/" "$WORK/out" || fail "blob: navigation not refused"
check_json "$R" "r['surrogate'] == 'invalid args \`path\` for command \`read_file_content\`: the text holds a lone UTF-16 surrogate (U+D800 at position 1), which is not valid Unicode'"
check_json "$R" "not r['rawSurrogate']['ok'] and r['rawSurrogate']['error'].startswith('malformed command call: ') and 'surrogate' in r['rawSurrogate']['error']"
# The only script refused by the policy is the unhashed one made above.
N=$(cat "$WORK/out" "$WORK/err" | grep -c "Refused to execute")
[ "$N" = 1 ] || fail "$N scripts refused by the policy, expected 1"

"$XHELPER" close "$ID"
wait_exit 20
RC=$?
[ "$RC" = 0 ] || fail "exit status $RC after closing the window"

export VELQUOR_TEST_EVAL="return localStorage.getItem('vq-probe');"
start_shell
wait_for "^vq-test: eval main " 30
[ "$(eval_result main)" = '"kept"' ] || fail "local storage not kept: $(eval_result main)"
"$XHELPER" close "$(window_id '^Velquor CNC Editor by Dravelin$')"
wait_exit 20 || fail "second run did not end with 0"
echo "PASS"
