#!/bin/bash
# The update download cannot exhaust the machine or hold the dialog: a
# leftover of a killed download is removed at start; a declared size above
# the limit is refused at once; a package without a length that grows past
# the limit is refused while the shell's memory stays far below its size;
# a server that trickles just above the low-speed limit meets the download's
# deadline (short in this test), and the dialog offers its buttons again.
. "$(dirname "$0")/common.bash"
UPDATER_EXTRA='"downloadDeadlineFloorSeconds": 4'
. "$(dirname "$0")/update_common.bash"

# install_update from the page: its error text and how long it took.
export VELQUOR_TEST_EVAL="
const t0 = performance.now();
let error = null;
try { await window.__VELQUOR__.invoke('install_update'); } catch (e) { error = e; }
return { error, seconds: (performance.now() - t0) / 1000 };"

# A killed download's file beside the executable goes at start.
echo partial >"$WORK/bin/.velquor.update-Xk3Q9a"
routes declare '"length": 8589934592'
start_shell
wait_for "^vq-test: eval main " 40
[ -e "$WORK/bin/.velquor.update-Xk3Q9a" ] && fail "the stale update file is still there"
R=$(eval_result main)
check_json "$R" "r['error'] == 'The update package is too large (8589934592 bytes, limit 536870912 bytes)' and r['seconds'] < 20"
[ "$(ls -A "$WORK/bin")" = "velquor" ] || fail "stray files: $(ls -A "$WORK/bin")"
"$XHELPER" close "$(window_id '^Velquor CNC Editor by Dravelin$')"
wait_exit 20 || fail "exit"

# 600 MiB without a length: refused past 512 MiB, the shell's peak memory
# far below the package (it held the whole package before).
routes zeros '"length": 629145600'
start_shell
wait_for "^vq-test: eval main " 120
R=$(eval_result main)
check_json "$R" "r['error'].startswith('The update package is too large (') and 'limit 536870912 bytes' in r['error']"
PEAK_KB=$(awk '/^VmHWM:/ {print $2}' "/proc/$VQ_PID/status")
echo "peak memory of the shell: $((PEAK_KB / 1024)) MiB"
[ "$PEAK_KB" -lt $((256 * 1024)) ] || fail "the shell's peak memory was $((PEAK_KB / 1024)) MiB"
[ "$(sha256sum <"$VQ")" = "$ORIGINAL" ] || fail "the executable changed"
[ "$(ls -A "$WORK/bin")" = "velquor" ] || fail "stray files: $(ls -A "$WORK/bin")"
"$XHELPER" close "$(window_id '^Velquor CNC Editor by Dravelin$')"
wait_exit 20 || fail "exit"

# A trickle at 2 KB/s declaring 100 kB: the dialog's install fails at the
# 4 s deadline with its text, and "Update now" is there again.
routes trickle '"length": 100000'
export VELQUOR_TEST_EVAL="
const sleep = (ms) => new Promise((res) => setTimeout(res, ms));
await window.__VELQUOR__.invoke('check_for_update');
for (let i = 0; i < 100 && !document.querySelector('.update-dialog-now'); i++) await sleep(100);
const t0 = performance.now();
document.querySelector('.update-dialog-now').click();
await sleep(500);
const r = { during: !!document.querySelector('.update-dialog-progress'), closeDuring: !!document.querySelector('.update-dialog-close') };
for (let i = 0; i < 300 && !document.querySelector('.update-dialog-error'); i++) await sleep(100);
r.seconds = (performance.now() - t0) / 1000;
r.error = document.querySelector('.update-dialog-error')?.textContent ?? null;
r.now = !!document.querySelector('.update-dialog-now');
r.later = !!document.querySelector('.update-dialog-later');
return r;"
start_shell
wait_for "^vq-test: eval main " 60
R=$(eval_result main)
check_json "$R" "r['during'] and r['error'] is not None and 'did not finish within 4 seconds' in r['error']"
check_json "$R" "3.5 < r['seconds'] < 15 and r['now'] and r['later']"
[ "$(sha256sum <"$VQ")" = "$ORIGINAL" ] || fail "the executable changed"
[ "$(ls -A "$WORK/bin")" = "velquor" ] || fail "stray files: $(ls -A "$WORK/bin")"
echo "PASS"
