// Body of the async function the shell runs in its main window after each
// load (VELQUOR_TEST_EVAL), after large_program_text.js (the programs). The
// first load stores two-channel mode and reloads; the second pastes two shop
// programs of 100,000 lines into the K1 and K2 editors, waits until they are
// drawn and measures, in this WebKitGTK view, a whole new picture of the
// lathe view after a wheel step on it, a fit to the screen and a theme
// switch (VQ_ROUNDS rounds each, a line the shell script puts first), each
// after the page has been still for VQ_WAIT_MS more (0 by default: the view's
// workers, ended after a while without a whole picture, show what a first
// picture after that costs; a fit to the screen follows a wheel step's own):
// - the time from the change to the view canvas's last drawing (the page
//   then stays still for a second; the core's rasterising counts as drawing),
// - the longest gap of a 1 ms heartbeat meanwhile (WebKit has no long task
//   timing: the longest task holding the main thread, give or take a tick),
// - the time in the core's rasterising and composing of the paths.
// Baseline of the same run: a plain canvas of the view's size filled, a copy
// of another laid on and shown, from a frame's start to the next frame.
const CONFIG_KEY = 'gcode-simulator-last-config-v2';
if (!JSON.parse(localStorage.getItem(CONFIG_KEY) || '{}').mode?.startsWith('2')) {
  localStorage.setItem(CONFIG_KEY, JSON.stringify({ mode: '2-channel' }));
  location.reload();
  return 'reloading';
}
const LINES = 100000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const frame = () => new Promise((r) => requestAnimationFrame(r));
const editorView = (c) => {
  const content = document.querySelector(`.vq-editor-column[data-channel="k${c}"] .cm-content`);
  const tile = content && (content.cmTile || content.cmView);
  return tile ? tile.root?.view ?? tile.rootView?.view ?? tile.view ?? null : null;
};
for (let i = 0; i < 300 && !(editorView(1) && editorView(2) && window.__velquorCore?.module); i++) await sleep(100);
if (!editorView(1) || !editorView(2)) return { error: 'editors not found' };
const core = window.__velquorCore;
const mod = core.module;
// Whether the engine takes WebAssembly's 128-bit SIMD (a function making a v128).
const simd = WebAssembly.validate(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 17, 11]));

// The last drawing on the view's canvas, and on any canvas or in the core's
// raster; the time in the core's rasterising and composing.
let lastDraw = null, lastAny = null, rasterMs = 0;
for (const name of ['_vq_view_raster_add', '_vq_view_raster_compose']) {
  let real = mod[name];
  const wrapper = function (...a) {
    const t = performance.now();
    try { return real.apply(this, a); } finally {
      lastAny = performance.now();
      rasterMs += lastAny - t;
    }
  };
  // Emscripten's export puts the wasm function in its own place on its first call.
  Object.defineProperty(mod, name, { configurable: true, get: () => wrapper, set: (f) => { real = f; } });
}
const proto = CanvasRenderingContext2D.prototype;
for (const name of ['drawImage', 'stroke', 'fill', 'fillRect', 'clearRect', 'putImageData']) {
  const f = proto[name];
  proto[name] = function (...a) {
    try { return f.apply(this, a); } finally {
      lastAny = performance.now();
      if (name === 'drawImage' && this.canvas.isConnected && this.canvas.closest('.vq-view-area')) lastDraw = lastAny;
    }
  };
}
// The heartbeat: its longest gap since `beat.from`.
const beat = { last: performance.now(), longest: 0 };
setInterval(() => {
  const t = performance.now();
  beat.longest = Math.max(beat.longest, t - beat.last);
  beat.last = t;
}, 1);
const busy = () => core.call('pipelineSummary', []).running;
async function still() {
  for (let t = 0; t < 600; t++) {
    await sleep(250);
    if (!busy() && performance.now() - (lastAny ?? 0) > 1000) return;
  }
  throw new Error('the page did not settle');
}

const texts = [shopProgram(LINES, 1), shopProgram(LINES, 2)];
for (const c of [1, 2]) {
  const v = editorView(c);
  v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: texts[c - 1] }, userEvent: 'input.paste' });
}
await sleep(1000);
await still();
const view = document.querySelector('.vq-view-area canvas');
const box = view.getBoundingClientRect();
const wheel = (dy) =>
  view.dispatchEvent(new WheelEvent('wheel', {
    deltaY: dy, deltaMode: 0, clientX: box.left + box.width / 2, clientY: box.top + box.height / 2, bubbles: true, cancelable: true,
  }));
const changes = {
  // One wheel step in, then (the next round) out.
  'wheel zoom': async (round) => {
    const t0 = performance.now();
    wheel(round % 2 ? 120 : -120);
    return t0;
  },
  // A fit to the screen after a wheel step (the step's own picture first).
  'fit to screen': async () => {
    wheel(-120);
    await still();
    const t0 = performance.now();
    document.querySelector('[data-fit="screen"]').click();
    return t0;
  },
  'theme switch': async () => {
    const t0 = performance.now();
    document.documentElement.classList.toggle('light');
    return t0;
  },
};
const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[s.length >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const rows = {};
for (const [name, change] of Object.entries(changes)) {
  const runs = [];
  for (let r = 0; r < VQ_ROUNDS; r++) {
    if (VQ_WAIT_MS > 0) await sleep(VQ_WAIT_MS);
    lastDraw = lastAny = null;
    const t0 = await change(r);
    beat.last = performance.now();
    beat.longest = 0;
    rasterMs = 0;
    await still();
    runs.push({ picture: lastDraw === null ? null : lastDraw - t0, longest: beat.longest, raster: rasterMs });
  }
  rows[name] = runs;
}
// The baseline: a plain canvas of the view's size filled, a copy of another laid on and shown.
const plain = [];
for (let r = 0; r < VQ_ROUNDS; r++) {
  const make = () => {
    const c = document.createElement('canvas');
    c.width = view.width;
    c.height = view.height;
    return c;
  };
  const shown = make();
  shown.style.cssText = 'position:fixed;left:0;top:0;opacity:0.01;pointer-events:none';
  document.body.appendChild(shown);
  const source = make();
  const s = source.getContext('2d');
  s.fillStyle = '#345';
  s.fillRect(0, 0, source.width, source.height);
  const ctx = shown.getContext('2d', { alpha: false });
  const t0 = performance.now();
  await frame();
  ctx.fillStyle = '#111';
  ctx.fillRect(0, 0, shown.width, shown.height);
  ctx.drawImage(source, 0, 0);
  await frame();
  plain.push(performance.now() - t0);
  shown.remove();
  await sleep(200);
}
return { lines: LINES, size: `${view.width} x ${view.height}`, simd, baseline: median(plain), rows };
