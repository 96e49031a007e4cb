// Body of the async function the shell runs in the setup sheet window
// (VELQUOR_TEST_EVAL_SETUPSHEET). The window shows the main window's small
// hand-over; this builds a two-channel one of 10,000 lines as the workspace
// writes it (handed to the window's storage listener directly, so neither the
// storage's quota nor its event delivery is timed) and times each round until the
// tables and the drawing show it and the frame after that has been painted
// (the drawing once its image is decoded; each round's drawing differs). The
// baseline is a round with an unchanged hand-over (skipped by the window):
// the event and one frame.
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
for (let i = 0; i < 600 && !document.querySelector('[data-state="data"]'); i++) await sleep(100);
if (!document.querySelector('[data-state="data"]')) return { error: 'no data shown' };
const core = window.__velquorCore;
const program = (count, first) => {
  const out = ['%', 'O' + first + '000'];
  let tool = 1;
  while (out.length < count - 1) {
    const t = String(tool).padStart(2, '0');
    out.push(`T${t}${t} (ROUGH CNMG120408 R0.8)`, 'G50 S3000', `G96 S${180 + tool} M3`, 'M8', 'G0 X80 Z2');
    for (let p = 0; p < 40 && out.length < count - 6; p++) {
      out.push(`G1 X${(70 - p * 0.5).toFixed(2)} F0.2`, `Z${(-30 - (p % 7)).toFixed(1)}`, 'U1.', 'G0 Z2.');
    }
    out.push('G2 X60 Z-5 R5', 'M9', 'G0 X120 Z100');
    tool = (tool % 12) + 1;
  }
  out.push('M30');
  return out.join('\n');
};
const rawK1 = program(5000, 1);
const rawK2 = program(5000, 2);
const input = {
  rawK1, rawK2, movesK1: core.call('interpretProgram', [rawK1]), movesK2: core.call('interpretProgram', [rawK2]),
  isDual: true, k1t: { xSign: 1, zSign: 1, zAdd: 0 }, k2t: { xSign: 1, zSign: -1, zAdd: 300 }, syncPoints: [],
  isOptimizeMode: false, isCostAnalysisMode: false,
};
const cell = () => document.querySelector('tr[data-row="ch1:T0101"] td[data-col="description"]');
const drawing = () => document.querySelector('[data-section="drawing"] img');
const shown = (n) => (cell()?.textContent ?? '').includes(`RUN ${n}`) && drawing()?.src;
const until = (ok) =>
  new Promise((resolve) => {
    if (ok()) return resolve();
    const mo = new MutationObserver(() => {
      if (ok()) {
        mo.disconnect();
        resolve();
      }
    });
    mo.observe(document.body, { subtree: true, childList: true, characterData: true });
  });
const send = (text) =>
  window.dispatchEvent(new StorageEvent('storage', { key: 'setup-sheet-data', newValue: text }));
const median = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
const full = [];
const skipped = [];
for (let n = 0; n < 9; n++) {
  // A new description and one move moved, so each round brings a new drawing
  // (the window's image of an unchanged one would come from the cache).
  const movesK1 = input.movesK1.map((m, i) => (i === 20 ? { ...m, to: { ...m.to, z: m.to.z - 0.5 * (n + 1) } } : m));
  const text = JSON.stringify({ ...input, movesK1, rawK1: input.rawK1.replace(/^T0101 \([^)]*\)/m, `T0101 (RUN ${n})`) });
  const t0 = performance.now();
  send(text);
  await until(() => shown(n));
  await drawing().decode().catch(() => {});
  await painted();
  full.push(performance.now() - t0);
  const b0 = performance.now();
  send(text);
  await painted();
  skipped.push(performance.now() - b0);
  await sleep(50);
}
return {
  lines: input.rawK1.split('\n').length + input.rawK2.split('\n').length,
  moves: input.movesK1.length + input.movesK2.length,
  rows: document.querySelectorAll('tr[data-row]').length,
  handover: { median: median(full), max: Math.max(...full) },
  skipped: { median: median(skipped) },
  bytes: JSON.stringify(input).length,
};
