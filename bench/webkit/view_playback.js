// Body of the async function the shell runs in its main window after each
// load (VELQUOR_TEST_EVAL). The first load stores two-channel mode and
// reloads; the second puts two programs of 20,000 moves into the K1 and K2
// editors and measures, in this WebKitGTK view:
// - an idle frame loop with empty programs (the run's baseline),
// - panning: one pointer step per display frame dragging the lathe view,
// - the measuring mode's snap index, built in the frame that switches it on,
//   and pointer frames that query it,
// - the core's snap index build and query reached through its JSON calls,
// - playback at 4x.
// Frame times come from requestAnimationFrame timestamps; the work inside
// each frame from wrapping the callbacks the page registers.
const CONFIG_KEY = 'gcode-simulator-last-config-v2';
if (!JSON.parse(localStorage.getItem(CONFIG_KEY) || '{}').mode?.startsWith('2')) {
  localStorage.setItem(CONFIG_KEY, JSON.stringify({ mode: '2-channel' }));
  location.reload();
  return 'reloading';
}
const MOVES = 20000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const frame = () => new Promise((r) => requestAnimationFrame(r));
const column = (c) => document.querySelector(`.vq-editor-column[data-channel="k${c}"]`);
const editorView = (c) => {
  const content = column(c)?.querySelector('.cm-content');
  const tile = content && (content.cmTile || content.cmView);
  return tile ? tile.root?.view ?? tile.rootView?.view ?? tile.view ?? null : null;
};
const stats = (list) => {
  const s = [...list].sort((a, b) => a - b);
  if (!s.length) return { n: 0 };
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { n: s.length, median: at(0.5), p95: at(0.95), max: s[s.length - 1], mean: s.reduce((a, b) => a + b, 0) / s.length };
};

// Every callback the page hands to requestAnimationFrame is timed; `work`
// collects the durations of the frames while `recording` is on.
const rawRaf = window.requestAnimationFrame.bind(window);
const work = [];
let recording = false;
// Repaints of the off-screen layers (canvases outside the document resized
// to the view plus its margins: the tool paths, the background and grid) and
// the stroke calls with the time spent in them, to tell a full repaint from a
// frame's own drawing. The view-sized picture behind partial frames is not a
// layer and is not counted.
const counts = { layers: 0, strokes: 0, strokeMs: 0 };
// The playback counters at each repaint of the layer.
const repaintsAt = [];
const counter = (c) => document.querySelector(`[data-counter="k${c}"]`)?.textContent ?? '';
const widthOf = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, 'width');
Object.defineProperty(HTMLCanvasElement.prototype, 'width', {
  ...widthOf,
  set(v) {
    if (!this.isConnected && v > (document.querySelector('.vq-view-area canvas')?.width ?? 300)) {
      counts.layers++;
      if (recording && repaintsAt.length < 20) {
        const view = document.querySelector('.vq-view-area canvas');
        // The heights of what shares the column with the view tell which part moved it.
        const column = view?.closest('.vq-view-area')?.parentElement;
        const around = column ? [...column.children].map((e) => `${e.className || e.tagName}:${e.offsetHeight}`).join(' ') : '';
        repaintsAt.push(`${counter(1)} ${counter(2)} (view ${view?.width}x${view?.height}, layer ${v} wide; ${around})`);
      }
    }
    widthOf.set.call(this, v);
  },
});
const stroke = CanvasRenderingContext2D.prototype.stroke;
CanvasRenderingContext2D.prototype.stroke = function (...a) {
  const t0 = performance.now();
  try { return stroke.apply(this, a); } finally { counts.strokes++; counts.strokeMs += performance.now() - t0; }
};
const since = (c0) => ({ layers: counts.layers - c0.layers, strokes: counts.strokes - c0.strokes, strokeMs: counts.strokeMs - c0.strokeMs });

// The longest callbacks are kept with the start of their source, to tell
// whose frame work it is.
let longest = [];
window.requestAnimationFrame = (cb) => rawRaf((t) => {
  const t0 = performance.now();
  try { cb(t); } finally {
    if (recording) {
      const d = performance.now() - t0;
      work.push(d);
      if (d >= 20 && longest.length < 200) longest.push([d, String(cb).slice(0, 160)]);
    }
  }
});
// Timer callbacks (the workspace's copies of the texts run on timers) are
// timed the same way while `timing` is on.
const rawTimeout = window.setTimeout.bind(window);
let timing = false;
let timers = [];
window.setTimeout = (cb, ms, ...a) => rawTimeout(typeof cb !== 'function' ? cb : (...b) => {
  const t0 = performance.now();
  try { cb(...b); } finally {
    const d = performance.now() - t0;
    if (timing && d >= 20 && timers.length < 200) timers.push([d, String(cb).slice(0, 160)]);
  }
}, ms, ...a);
// Frame intervals over `count` frames (or `limitMs`) while `each(i)` runs at
// every frame's start.
const frames = async (count, each = () => {}, limitMs = 8000) => {
  const gaps = [];
  work.length = 0;
  longest = [];
  recording = true;
  const c0 = { ...counts };
  let last = await new Promise((r) => rawRaf(r));
  const start = last;
  for (let i = 0; i < count && last - start < limitMs; i++) {
    each(i);
    const t = await new Promise((r) => rawRaf(r));
    gaps.push(t - last);
    last = t;
  }
  recording = false;
  const slow = {};
  for (const [d, src] of longest) slow[src] = Math.max(slow[src] ?? 0, d);
  return { frame: stats(gaps), work: stats(work), paint: since(c0), slow: Object.entries(slow).sort((a, b) => b[1] - a[1]).slice(0, 3) };
};

for (let i = 0; i < 300 && !(editorView(1) && editorView(2) && window.__velquorCore); i++) await sleep(100);
if (!editorView(1) || !editorView(2)) return { error: 'editors not found', k2: !!column(2) };
await sleep(1000);
// Every snap index the view builds, timed at the core's typed entry.
const indexBuilds = [];
{
  const m = window.__velquorCore.module;
  const build = m._vq_view_snap_build;
  m._vq_view_snap_build = (...a) => {
    const b0 = performance.now();
    try { return build(...a); } finally { indexBuilds.push(performance.now() - b0); }
  };
}
const idle = await frames(180);
// A plain canvas of the view's size redrawn every frame (a fill and one
// image of an off-screen canvas with 20,000 lines): what the page's canvas
// costs here before any of the view's own work.
const plainCanvas = async (w, h) => {
  const c = document.createElement('canvas');
  c.width = w; c.height = h;
  c.style.cssText = 'position:fixed;left:0;top:0;z-index:9999';
  document.body.append(c);
  const off = document.createElement('canvas');
  off.width = w + 400; off.height = h + 400;
  const o = off.getContext('2d');
  o.strokeStyle = '#22d3ee';
  o.beginPath();
  for (let i = 0; i < 20000; i++) { o.moveTo((i * 37) % off.width, (i * 17) % off.height); o.lineTo((i * 53) % off.width, (i * 29) % off.height); }
  o.stroke();
  const ctx = c.getContext('2d');
  const f = await frames(120, (i) => { ctx.fillStyle = '#111'; ctx.fillRect(0, 0, w, h); ctx.drawImage(off, -(i % 200), -(i % 100)); });
  c.remove();
  return f;
};

// A turning-like program: rapid in, a feed along Z, a G2 or G3 shoulder and
// a face out, shifting a little every pass; four moves per pass.
const program = (seed) => {
  const lines = [`O${1000 + seed} (BENCH)`, `T0${seed}0${seed}`, 'G96 S200 M3', 'G0 X70 Z2'];
  for (let k = 0; lines.length < MOVES + 4; k++) {
    const d = 60 - (k % 100) * 0.5 - seed;
    const z = -20 - (k % 37) * 0.5;
    lines.push(`G0 X${d.toFixed(2)} Z2`, `G1 Z${z.toFixed(2)} F0.25`,
      `G${k % 2 ? 2 : 3} X${(d + 4).toFixed(2)} Z${(z - 2).toFixed(2)} R2`, `G1 X${(d + 6).toFixed(2)}`);
  }
  lines.length = MOVES + 4;
  lines.push('M30');
  return lines.join('\n') + '\n';
};
const texts = [program(1), program(2)];
const t0 = performance.now();
timing = true;
longest = [];
recording = true;
const paste = [];
for (const c of [1, 2]) {
  const v = editorView(c);
  const p0 = performance.now();
  v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: texts[c - 1] }, userEvent: 'input.paste' });
  paste.push(performance.now() - p0);
}
for (let i = 0; i < 600 && !(/\/\d{5}$/.test(counter(1)) && /\/\d{5}$/.test(counter(2))); i++) await sleep(20);
const loaded = performance.now() - t0;
recording = false;
const loadSlow = [...timers, ...longest].sort((a, b) => b[0] - a[0]).slice(0, 4);
const loadTotal = [...timers, ...longest].reduce((a, b) => a + b[0], 0);
// The view builds its snap index ahead once the moves have settled.
await sleep(1500);
timing = false;
const ahead = [...indexBuilds];
const totals = [counter(1), counter(2)];
document.querySelector('[data-fit="screen"]')?.click();
await sleep(800);

// Panning: a drag that moves the pointer one step per display frame, round
// a circle so the paths stay in view.
const canvas = document.querySelector('.vq-view-area canvas');
const r = canvas.getBoundingClientRect();
const cx = r.left + r.width / 2, cy = r.top + r.height / 2;
const mouse = (type, x, y, target = canvas) =>
  target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, buttons: type === 'mouseup' ? 0 : 1, view: window }));
const plain = await plainCanvas(Math.round(r.width), Math.round(r.height));
await sleep(300);
mouse('mousedown', cx, cy);
const pan = await frames(240, (i) => {
  const a = (i / 60) * Math.PI * 2;
  mouse('mousemove', cx + 120 * Math.sin(a), cy + 80 * (1 - Math.cos(a)));
});
mouse('mouseup', cx, cy, window);
await sleep(300);
// The same idle loop with both programs shown.
const idleLoaded = await frames(120);

// The measuring mode builds its index in the first frame after it is on.
const measureButton = document.querySelector('[data-fit="measure"]');
await sleep(300);
work.length = 0;
longest = [];
recording = true;
const c1 = { ...counts };
measureButton?.click();
for (let i = 0; i < 8; i++) await new Promise((res) => rawRaf(res));
recording = false;
const indexFrame = { ...stats(work), slow: longest.slice(0, 2), paint: since(c1) };
await sleep(300);
// Pointer frames in measuring mode: one query and one repaint each.
const hover = await frames(180, (i) => {
  const a = (i / 90) * Math.PI * 2;
  mouse('mousemove', cx + 200 * Math.cos(a), cy + 100 * Math.sin(a));
});
measureButton?.click();
await sleep(300);

// The core's own index over the same moves, through its JSON calls (the
// parse of 40,000 move records included in the build, the JSON round trip
// in each query).
const core = window.__velquorCore;
const m1 = core.call('interpretProgram', [texts[0]]);
const m2 = core.call('interpretProgram', [texts[1]]);
const signs = { k1XSign: 1, k1ZSign: 1, k2XSign: -1, k2ZSign: 1, k2ZAdd: 0 };
const builds = [];
let ix = 0;
for (let i = 0; i < 5; i++) {
  if (ix) core.call('dropSnapIndex', [ix]);
  const b0 = performance.now();
  ix = core.call('buildMoveSnapIndex', [m1, m2, signs]);
  builds.push(performance.now() - b0);
}
const Q = 2000;
let found = 0;
const q0 = performance.now();
for (let q = 0; q < Q; q++) if (core.call('findSnap', [ix, -((q * 7.919) % 40), 5 + ((q * 31) % 60), 0.5])) found++;
const queryJson = (performance.now() - q0) / Q;
core.call('dropSnapIndex', [ix]);
// The same index through the typed exports the view uses (moves stored in
// the core once), after the build ahead has run: warm builds.
const mod = core.module;
const STRIDE = 12;
const TYPES = { G0: 0, G1: 1, G2: 2, G3: 3, G4: 4, G28: 5 };
const store = (moves) => {
  const packed = new Float64Array(moves.length * STRIDE);
  moves.forEach((m, i) => {
    const arc = (m.type === 'G2' || m.type === 'G3') && m.center != null && typeof m.radius === 'number';
    packed.set([TYPES[m.type] ?? 1, m.from.x, m.from.z, m.to.x, m.to.z, m.clockwise ? 1 : 0, arc ? 1 : 0,
      arc ? m.center.x : 0, arc ? m.center.z : 0, arc ? m.radius : 0, m.toolIndex, m.lineNumber], i * STRIDE);
  });
  const p = mod._malloc(packed.length * 8);
  new Float64Array(mod.HEAPU8.buffer, p, packed.length).set(packed);
  const id = mod._vq_view_moves_store(p, moves.length);
  mod._free(p);
  return id;
};
const ids = [store(m1), store(m2)];
const sp = mod._malloc(5 * 8);
new Float64Array(mod.HEAPU8.buffer, sp, 5).set([1, 1, -1, 1, 0]);
const typed = [];
for (let i = 0; i < 5; i++) {
  const b0 = performance.now();
  const h = mod._vq_view_snap_build(ids[0], ids[1], sp);
  typed.push(performance.now() - b0);
  mod._vq_view_snap_free(h);
}
mod._free(sp);
for (const id of ids) mod._vq_view_moves_free(id);
// The JSON round trip alone, for reading the query figure.
const e0 = performance.now();
for (let q = 0; q < Q; q++) core.call('jsRound', [q * 0.5]);
const callJson = (performance.now() - e0) / Q;

// Playback at 4x from the start.
document.querySelector('[data-transport="reset"]')?.click();
document.querySelector('[data-speed="4"]')?.click();
await sleep(300);
const before = [counter(1), counter(2)];
document.querySelector('[data-transport="play"]')?.click();
await sleep(300);
repaintsAt.length = 0;
const play = await frames(600, () => {}, 10000);
const playRepaints = [...repaintsAt];
const after = [counter(1), counter(2)];
const playing = document.querySelector('[data-transport="play"]')?.dataset.playing;
document.querySelector('[data-transport="play"]')?.click();

return {
  moves: MOVES, totals, loaded, loadSlow, loadTotal, paste, plain, idle, pan, idleLoaded, indexFrame, hover,
  json: { moves: [m1.length, m2.length], build: stats(builds), query: queryJson, call: callJson, found },
  ahead, typed: stats(typed),
  play, playRepaints, playBefore: before, playAfter: after, playing,
  speed: document.querySelector('[data-speed="4"]')?.dataset.active,
  size: [Math.round(r.width), Math.round(r.height)],
};
