// Body of the async function the shell runs in its main window after each
// load (VELQUOR_TEST_EVAL), after large_program_text.js (the programs) and
// page_watch.js (the result's watch). The first load stores two-channel
// mode and reloads; the second pastes two shop
// programs of 100,000 lines into the K1 and K2 editors, waits until they are
// drawn, and then times one-line edits in the middle of K1 of two kinds, in
// turns (VQ_ROUNDS each, a line the shell script puts first):
// - one that grows the part's box: a straight cut's X made larger than the
//   part's extent (each round larger again), so the minimap's transform,
//   taken from the box, changes and its whole picture is painted again;
// - one that does not: the same kind of line's X changed by a hundredth,
//   well inside the box, so only the changed moves are painted again.
// Per edit, from the end of the quiet time (the first text handed to the
// core): the time to the new result, to the path layer's new pixels ("to
// paths"), to the minimap's last new pixels, and to the completed picture
// (the last drawing call, the core's rasterising included, before the page
// stays still for a second); the longest heartbeat gap meanwhile; and the
// minimap's share: its rasters' time in the core, and the tasks that did it.
const CONFIG_KEY = 'gcode-simulator-last-config-v2';
if (!JSON.parse(localStorage.getItem(CONFIG_KEY) || '{}').mode?.startsWith('2')) {
  localStorage.setItem(CONFIG_KEY, JSON.stringify({ mode: '2-channel' }));
  location.reload();
  return 'reloading';
}
const LINES = 100000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const editorView = (c) => {
  const content = document.querySelector(`.vq-editor-column[data-channel="k${c}"] .cm-content`);
  const tile = content && (content.cmTile || content.cmView);
  return tile ? tile.root?.view ?? tile.rootView?.view ?? tile.view ?? null : null;
};
for (let i = 0; i < 300 && !(editorView(1) && editorView(2) && window.__velquorCore?.module); i++) await sleep(100);
if (!editorView(1) || !editorView(2)) return { error: 'editors not found' };
const core = window.__velquorCore;
const mod = core.module;
await sleep(1000);
const errors = [];
const consoleError = console.error;
console.error = (...a) => { errors.push(a.map(String).join(' ').slice(0, 300)); consoleError.apply(console, a); };

// Wraps the module's export `name` in `around(real, args)`; Emscripten's
// export puts the wasm function in its own place on its first call.
function wrapExport(name, around) {
  let real = mod[name];
  if (typeof real !== 'function') return;
  const wrapper = function (...a) { return around((...b) => real.apply(this, b), a); };
  Object.defineProperty(mod, name, { configurable: true, get: () => wrapper, set: (f) => { real = f; } });
}
let firstText = null, runEnded = null, lastDraw = null, lastPaths = null, lastMini = null;
for (const name of ['_vq_pipeline_set_text', '_vq_pipeline_splice_text']) {
  wrapExport(name, (real, a) => {
    if (firstText === null) firstText = performance.now();
    return real(...a);
  });
}
wrapExport('_vq_pipeline_step', (real, a) => {
  const t = performance.now();
  try { return real(...a); } finally { note('s', t, performance.now()); }
});
// The minimap's rasters (its size), and the core's time in them, grouped by
// the task that spent it (a microtask ends a group).
const MINI_W = 140, MINI_H = 80;
const miniRasters = new Set();
let miniMs = 0, miniTasks = 0, miniFirst = null, inTask = false;
// With VQ_TIMELINE: the groups of core calls by task (a microtask ends a
// group), each its kind (m: the minimap's raster, p: the path layer's, s:
// pipeline steps), start after the quiet time and length.
let timeline = [], group = null;
const note = (kind, t0, t1) => {
  if (!VQ_TIMELINE || firstText === null) return;
  if (!group) {
    group = { kinds: new Set(), at: t0, end: t1 };
    timeline.push(group);
    queueMicrotask(() => { group = null; });
  }
  group.kinds.add(kind);
  group.end = t1;
};
wrapExport('_vq_view_raster_new', (real, a) => {
  const id = real(...a);
  if (a[0] === MINI_W && a[1] === MINI_H) miniRasters.add(id);
  return id;
});
for (const name of ['_vq_view_raster_add', '_vq_view_raster_compose']) {
  wrapExport(name, (real, a) => {
    const t = performance.now();
    try { return real(...a); } finally {
      lastDraw = performance.now();
      note(miniRasters.has(a[0]) ? 'm' : 'p', t, lastDraw);
      if (miniRasters.has(a[0]) && firstText !== null) {
        miniMs += lastDraw - t;
        miniFirst ??= t;
        if (!inTask) {
          inTask = true;
          miniTasks++;
          queueMicrotask(() => { inTask = false; });
        }
      }
    }
  });
}
const proto = CanvasRenderingContext2D.prototype;
for (const name of ['stroke', 'fill', 'drawImage', 'putImageData', 'fillRect', 'clearRect']) {
  const f = proto[name];
  proto[name] = function (...a) {
    try { return f.apply(this, a); } finally {
      lastDraw = performance.now();
      if (name === 'putImageData') {
        if (this.canvas.width > 400) lastPaths = lastDraw;
        else if (this.canvas.width === MINI_W && this.canvas.height === MINI_H) lastMini = lastDraw;
      }
    }
  };
}
// The longest gap of a 1 ms heartbeat while `beating`.
let tickId = 0, tickLast = 0, tickMax = 0;
const startBeats = () => {
  tickLast = performance.now();
  tickMax = 0;
  tickId = setInterval(() => {
    const now = performance.now();
    tickMax = Math.max(tickMax, now - tickLast);
    tickLast = now;
  }, 1);
};
const stopBeats = () => {
  clearInterval(tickId);
  return Math.max(tickMax, performance.now() - tickLast);
};

async function measure(change) {
  await sleep(500);
  firstText = runEnded = lastPaths = lastMini = miniFirst = null;
  timeline = [];
  miniMs = miniTasks = 0;
  watchResult();
  await sleep(50);
  startBeats();
  const t0 = performance.now();
  editorView(1).dispatch({ changes: change, userEvent: 'input.type' });
  const s = await settled(t0);
  const tick = stopBeats();
  if (!s || firstText === null) return { error: 'no new result' };
  const done = lastDraw !== null && lastDraw > runEnded ? lastDraw : runEnded;
  const from = (t) => (t === null ? null : t - firstText);
  return {
    toResult: from(runEnded), toPaths: from(lastPaths ?? done), toMinimap: from(lastMini), toPicture: from(done), tick,
    miniMs, miniTasks, miniSpan: lastMini !== null && miniFirst !== null ? lastMini - miniFirst : 0,
    timeline: timeline.map((g) => `${[...g.kinds].join('')}@${Math.round(g.at - firstText)}:${Math.round(g.end - g.at)}`).join(' '),
  };
}

const texts = [shopProgram(LINES, 1), shopProgram(LINES, 2)];
firstText = runEnded = null;
watchResult();
await sleep(50);
const l0 = performance.now();
for (const c of [1, 2]) {
  const v = editorView(c);
  v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: texts[c - 1] }, userEvent: 'input.paste' });
}
if (!(await settled(l0))) return { error: 'the first load did not settle', errors };

// A straight cut `G1 X<n> ...` near line `near` of K1: its number's place.
function cutNear(near) {
  const doc = editorView(1).state.doc;
  for (let n = near; n < doc.lines; n++) {
    const m = /^G1 X([0-9.]+)/.exec(doc.line(n).text);
    if (m) return { from: doc.line(n).from + 4, to: doc.line(n).from + 4 + m[1].length, x: Number(m[1]) };
  }
  return null;
}
// The part's extent in X: the largest diameter K1 and K2 reach (tool
// changes at X150) and what the growing edits have put there since.
let widest = 150;
const growing = [], inside = [];
const mid = editorView(1).state.doc.lines >> 1;
for (let round = 0; round < VQ_ROUNDS; round++) {
  const a = cutNear(mid + round * 11);
  if (!a) return { error: 'no straight cut found' };
  widest += 10;
  growing.push(await measure({ from: a.from, to: a.to, insert: String(widest) }));
  const b = cutNear(mid + round * 11 + 200);
  if (!b) return { error: 'no straight cut found' };
  inside.push(await measure({ from: b.from, to: b.to, insert: String(Math.round(b.x * 1000 + 10) / 1000) }));
}
return { lines: LINES, growing, inside, errors };
