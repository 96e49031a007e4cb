#!/bin/bash
# A setup sheet hand-over too long for WebKit's local storage reaches the
# setup sheet window of the shell: the record key refuses it, the notice names
# it, and the sheet fetches the text from the main window over the origin's
# broadcast channel (as the workspace's writer answers it).
. "$(dirname "$0")/common.bash"

export VELQUOR_TEST_EVAL="
const V = window.__VELQUOR__;
for (let i = 0; i < 300 && !window.__velquorCore; i++) await new Promise((r) => setTimeout(r, 100));
const core = window.__velquorCore;
const lines = ['O4242'];
for (let tool = 1; lines.length < 30000; tool = tool % 12 + 1) {
  const t = String(tool).padStart(2, '0');
  lines.push('T' + t + t + ' (LONG ' + t + ')', 'G96 S180 M3', 'G0 X80 Z2');
  for (let p = 0; p < 40; p++) lines.push('G1 X' + (70 - p * 0.5).toFixed(2) + ' F0.2', 'Z' + (-30 - p % 7), 'G0 Z2.');
}
const raw = lines.join('\n');
const t = { xSign: 1, zSign: 1, zAdd: 0 };
const text = JSON.stringify({ rawK1: raw, rawK2: '', movesK1: core.call('interpretProgram', [raw]), movesK2: [], isDual: false,
  k1t: t, k2t: t, syncPoints: [], isOptimizeMode: false, isCostAnalysisMode: false });
const r = { length: text.length };
localStorage.removeItem('setup-sheet-data');
try { localStorage.setItem('setup-sheet-data', text); r.stored = true; } catch (e) { r.stored = String(e.name); }
const channel = new BroadcastChannel('velquor-setup-sheet-handover');
const asked = new Promise((resolve) => {
  channel.onmessage = (e) => {
    if (e.data && e.data.type === 'request' && e.data.id === 'xvfb-1') {
      channel.postMessage({ type: 'handover', id: 'xvfb-1', text });
      resolve(true);
    }
  };
});
localStorage.setItem('setup-sheet-data-large', JSON.stringify({ id: 'xvfb-1', length: text.length }));
await V.invoke('plugin:webview|create_webview_window', { label: 'setupsheet', url: 'setup-sheet.html', title: 'Setup Sheet', width: 1200, height: 820 });
r.asked = await Promise.race([asked, new Promise((res) => setTimeout(() => res(false), 60000))]);
return r;"
export VELQUOR_TEST_EVAL_SETUPSHEET="
for (let i = 0; i < 600 && !document.querySelector('[data-state=\"data\"]'); i++) await new Promise((r) => setTimeout(r, 100));
return { shown: !!document.querySelector('[data-state=\"data\"]'), rows: document.querySelectorAll('tr[data-row]').length,
         first: document.querySelector('tr[data-row=\"ch1:T0101\"] td[data-col=\"description\"]')?.textContent ?? null,
         record: localStorage.getItem('setup-sheet-data') === null ? null : 'present' };"

start_shell
wait_for "^vq-test: eval main " 80
wait_for "^vq-test: eval setupsheet " 30
check_json "$(eval_result main)" "r['length'] > 6000000 and r['stored'] == 'QuotaExceededError' and r['asked'] is True"
check_json "$(eval_result setupsheet)" "r['shown'] is True and r['rows'] == 12 and r['first'] == 'LONG 01' and r['record'] is None"
echo "PASS"
