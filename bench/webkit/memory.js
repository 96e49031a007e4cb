// Body of the async function the shell runs in its main window after each
// load (VELQUOR_TEST_EVAL), after large_program_text.js (the programs).
// Pastes a shop program of 100,000 lines into K1, waits until it is drawn,
// then types 30 one-line edits in the middle of K1 a second apart, and
// notes the time of each point at which the script around it, which reads
// the web process's memory from /proc twice a second, takes its reading
// (after the load, after the 5th and the 30th edit once drawn, after a
// minute idle), waiting a little after each so the reading sees the page
// still.
// Meanwhile it counts the array storage the page makes (ArrayBuffers of new
// typed arrays, slices, copies and images, not views of existing buffers),
// per edit and by where it was made, to show where the growth comes from.
const LINES = 100000;
const EDITS = VQ_EDITS;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const editorView = (c) => {
  const content = document.querySelector(`.vq-editor-column[data-channel="k${c}"] .cm-content`);
  const tile = content && (content.cmTile || content.cmView);
  return tile ? tile.root?.view ?? tile.rootView?.view ?? tile.view ?? null : null;
};
for (let i = 0; i < 300 && !(editorView(1) && window.__velquorCore?.module); i++) await sleep(100);
if (!editorView(1)) return { error: 'editor not found' };
const core = window.__velquorCore;
const mod = core.module;
const summary = () => core.call('pipelineSummary', []);
await sleep(1000);

// ---- the census of array storage ----
let census = new Map();
let censusOn = false;
// Where an allocation was made: the first frames of its stack outside this script.
function site() {
  const lines = String(new Error().stack || '').split('\n').filter((l) => l && !l.includes('noteStorage') && !l.includes('site@'));
  return lines.slice(1, 4).map((l) => l.replace(/^\s*at\s+/, '').replace(/https?:\/\/[^/]+\//, '').slice(0, 90)).join(' < ');
}
function noteStorage(kind, bytes) {
  if (!censusOn || bytes < 4096) return;
  const k = `${kind}: ${bytes >= 1 << 16 ? site() : '(small)'}`;
  const e = census.get(k) ?? [0, 0];
  e[0]++;
  e[1] += bytes;
  census.set(k, e);
}
for (const name of ['Int8Array', 'Uint8Array', 'Uint8ClampedArray', 'Int16Array', 'Uint16Array', 'Int32Array', 'Uint32Array', 'Float32Array', 'Float64Array']) {
  const T = window[name];
  window[name] = new Proxy(T, {
    construct(t, args, nt) {
      const r = Reflect.construct(t, args, nt);
      // A view of an existing buffer makes no storage.
      if (!(args[0] instanceof ArrayBuffer) && !(typeof SharedArrayBuffer !== 'undefined' && args[0] instanceof SharedArrayBuffer)) noteStorage(`new ${name}`, r.byteLength);
      return r;
    },
  });
}
{
  const proto = Object.getPrototypeOf(Uint8Array.prototype);
  const slice = proto.slice;
  proto.slice = function (...a) { const r = slice.apply(this, a); noteStorage('slice', r.byteLength); return r; };
  const AB = window.ArrayBuffer;
  window.ArrayBuffer = new Proxy(AB, { construct(t, args, nt) { const r = Reflect.construct(t, args, nt); noteStorage('new ArrayBuffer', r.byteLength); return r; } });
  const abSlice = AB.prototype.slice;
  AB.prototype.slice = function (...a) { const r = abSlice.apply(this, a); noteStorage('ArrayBuffer slice', r.byteLength); return r; };
  const ctx = CanvasRenderingContext2D.prototype;
  for (const name of ['getImageData', 'createImageData']) {
    const f = ctx[name];
    ctx[name] = function (...a) { const r = f.apply(this, a); noteStorage(name, r.data.byteLength); return r; };
  }
  const ID = window.ImageData;
  window.ImageData = new Proxy(ID, {
    construct(t, args, nt) { const r = Reflect.construct(t, args, nt); if (typeof args[0] === 'number') noteStorage('new ImageData', r.data.byteLength); return r; },
  });
  // Canvas surfaces: a canvas given a new size makes new pixels.
  for (const dim of ['width', 'height']) {
    const d = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, dim);
    Object.defineProperty(HTMLCanvasElement.prototype, dim, {
      configurable: true, get: d.get,
      set(v) { const before = d.get.call(this); d.set.call(this, v); if (before !== v) noteStorage(`canvas ${dim} set`, this.width * this.height * 4); },
    });
  }
}

// The run for the text has ended and the picture is still: no run in
// progress, a newer generation than `gen`, and no new generation for 1.5 s.
async function settled(gen, limitMs = 90000) {
  const t0 = performance.now();
  let last = null, since = 0;
  for (;;) {
    await sleep(100);
    const s = summary();
    const g = s.k1.generation;
    if (g !== last) { last = g; since = performance.now(); }
    if (!s.running && g > gen && performance.now() - since > 1500) return s;
    if (performance.now() - t0 > limitMs) return null;
  }
}
// The script around takes the reading of /proc after this time; the page waits for it.
const marks = {};
async function mark(phase) {
  // The move lists the page has taken that the module still keeps (handles count from 1).
  let lists = 0;
  for (let id = 1; id < 1000; id++) if (mod._vq_pipeline_moves_count(id) >= 0) lists++;
  // What the module's allocator has taken of its memory, and uses of it now.
  const taken = mod._vq_heap_taken ? mod._vq_heap_taken() : -1;
  const inUse = mod._vq_heap_in_use ? mod._vq_heap_in_use() : -1;
  marks[phase] = { at: Date.now(), heap: mod.HEAPU8.byteLength, taken, inUse, lists };
  await sleep(5000);
}

const gen0 = summary().k1.generation;
const text = shopProgram(LINES, 1);
{
  const v = editorView(1);
  v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: text }, userEvent: 'input.paste' });
}
const s0 = await settled(gen0, 180000);
if (!s0) return { error: 'the load did not settle' };
await sleep(2000);
await mark('load');

// One-line edits: a digit typed into the X word of a cut in the middle of
// K1, a different line each time, a second apart.
const perEdit = [];
const generations = [];
for (let k = 1; k <= EDITS; k++) {
  const doc = editorView(1).state.doc;
  let n = (doc.lines >> 1) + k * 7;
  while (!/^G1 X\d/.test(doc.line(n).text)) n++;
  const l = doc.line(n);
  census = new Map();
  censusOn = true;
  const g = summary().k1.generation;
  editorView(1).dispatch({ changes: { from: l.from + 4, insert: String((k % 8) + 1) }, userEvent: 'input.type' });
  await sleep(1000);
  if (k === 5 || k === EDITS) {
    if (!(await settled(g))) return { error: `edit ${k} did not settle` };
  }
  censusOn = false;
  perEdit.push([...census.entries()].sort((a, b) => b[1][1] - a[1][1]));
  generations.push(summary().k1.generation);
  if (k === 5) await mark('edit5');
}
await mark('edit' + EDITS);
await sleep(VQ_IDLE_MS);
await mark('idle');
// Storage per edit: each edit's total and the sites of the edit that made
// the most and of the last.
const totals = perEdit.map((e) => e.reduce((n, [, [, b]]) => n + b, 0));
const most = totals.indexOf(Math.max(...totals));
return {
  lines: editorView(1).state.doc.lines, moves: summary().k1.moveCount, edits: EDITS,
  storagePerEdit: totals,
  most: most + 1,
  sites: { most: perEdit[most].slice(0, 12), last: perEdit[perEdit.length - 1].slice(0, 12) },
  generations, marks,
};
