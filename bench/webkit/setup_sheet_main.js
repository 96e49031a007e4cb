// Body of the async function the shell runs in its main window for the
// setup sheet benchmark: stores a small hand-over and opens the setup sheet
// window, which builds the large one itself (see setup_sheet.js).
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
for (let i = 0; i < 300 && !window.__velquorCore; i++) await sleep(100);
const core = window.__velquorCore;
const rawK1 = 'T0101 (FIRST)\nG0 X50 Z2\nG1 Z-10 F0.2';
const t = { xSign: 1, zSign: 1, zAdd: 0 };
localStorage.setItem('setup-sheet-data', JSON.stringify({
  rawK1, rawK2: '', movesK1: core.call('interpretProgram', [rawK1]), movesK2: [], isDual: false, k1t: t, k2t: t,
  syncPoints: [],
}));
await window.__VELQUOR__.invoke('plugin:webview|create_webview_window', {
  label: 'setupsheet', url: 'setup-sheet.html', title: 'Setup Sheet', width: 1200, height: 820,
});
return 'opened';
