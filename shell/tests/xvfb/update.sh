#!/bin/bash
# The update commands in the real shell, pointed by its test seam at an HTTPS
# server on 127.0.0.1: the document's check gets the record; closing the
# window during a stalled download still ends with 0 and changes nothing;
# install_update sends progress to the page, replaces a copy of the shell by
# the signed probe program and runs it in its place.
. "$(dirname "$0")/common.bash"

. "$(dirname "$0")/update_common.bash"

# A download that stalls after its headers; the window closes meanwhile.
routes stall
export VELQUOR_TEST_EVAL="
window.__VELQUOR__.invoke('install_update').catch(() => {});
return 'started';"
start_shell
wait_for "^vq-test: command main install_update" 40
sleep 1
"$XHELPER" close "$(window_id '^Velquor CNC Editor by Dravelin$')"
wait_exit 20 || fail "closing during a download did not end with 0"
[ "$(sha256sum <"$VQ")" = "$ORIGINAL" ] || fail "the executable changed after an abandoned download"
[ "$(ls -A "$WORK/bin")" = "velquor" ] || fail "stray files: $(ls -A "$WORK/bin")"

# The check, the dialog the document opens for it, then the install from its
# button with progress on the bar, replacement and restart.
routes slow
export VELQUOR_TEST_EVAL="
const bridge = window.__VELQUOR__;
const sleep = (ms) => new Promise((res) => setTimeout(res, ms));
const r = { check: await bridge.invoke('check_for_update') };
for (let i = 0; i < 100 && !document.querySelector('.update-dialog-now'); i++) await sleep(100);
r.title = document.querySelector('.update-dialog-title')?.textContent ?? null;
const got = [];
await new Promise(async (resolve) => {
  await bridge.listen('velquor://update-download-progress', (e) => { got.push(e.payload); resolve(); });
  document.querySelector('.update-dialog-now')?.click();
  setTimeout(resolve, 20000);
});
await sleep(100);
const last = got[got.length - 1];
r.bar = document.querySelector('.update-dialog-fill')?.style.width ?? null;
r.expectedBar = last ? Math.max(5, Math.round(last.chunkLength / last.contentLength * 100)) + '%' : null;
r.progress = got;
return r;"
start_shell
wait_for "^vq-test: eval main " 40
R=$(eval_result main)
check_json "$R" "r['check'] == {'version': '9.0.0', 'body': 'Probe release', 'date': '2026-10-01 8:00:00.0 +00:00:00'}"
check_json "$R" "r['title'] is not None and '9.0.0' in r['title']"
check_json "$R" "r['progress'][0]['contentLength'] == $(stat -c %s "$PROBE") and r['bar'] == r['expectedBar']"
wait_exit 30 || fail "the restarted program did not end with 0"
grep -q "^vq-test: update-restart $VQ" "$WORK/out" || fail "no restart logged"
N=$(grep -c "^vq-test: event main velquor://update-download-progress" "$WORK/out")
grep -q "update-download-progress {\"chunkLength\":$(stat -c %s "$PROBE")," "$WORK/out" || fail "no final total ($N events)"
cmp -s "$PROBE" "$VQ" || fail "the executable was not replaced by the package"
[ "$(stat -c %a "$VQ")" = 755 ] || fail "mode $(stat -c %a "$VQ")"
[ "$(cat "$WORK/probe.out")" = "probe fds=0" ] || fail "probe: $(cat "$WORK/probe.out" 2>/dev/null)"
[ "$(ls -A "$WORK/bin")" = "velquor" ] || fail "stray files: $(ls -A "$WORK/bin")"
echo "PASS"
