// Lathe view hot paths in the wasm core on two channels of 20,000 moves each:
// handing the moves over, building the snap index, snap queries, hit tests and
// the stroke batches of a full view. Figures are ratios to a plain node pass
// over the same moves (computing their box) timed in the same run, and to the
// view's budgets (index 50 ms, query 0.5 ms).
// Then the region build after an edit on the pipeline's moves of two
// 100,000-line programs (both channels, a small box in the middle of the
// canvas and one of half its area), against the whole stroke build of the
// same moves and, when an earlier module is given, its region build in the
// same run; and the longest step of the region build in steps.
//   node bench/view.mjs [wasm-module] [earlier wasm-module]
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadCore } from '../scripts/node-core.mjs';
import { program } from './large-program.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const wasmJs = resolve(process.argv[2] ?? resolve(here, '../build/wasm/velquor-core.js'));
const earlierJs = process.argv[3] ? resolve(process.argv[3]) : null;
globalThis.__dirname = dirname(wasmJs);
const loaded = await loadCore(wasmJs);
const mod = loaded.core;

const STRIDE = 12;
// A turning-like path: feed lines along z, arcs at the shoulders, rapids back.
function channel(n, seed) {
  const a = new Float64Array(n * STRIDE);
  let z = 0;
  let x = 40 + seed;
  for (let i = 0; i < n; i++) {
    const o = i * STRIDE;
    const kind = i % 4;
    const fz = z, fx = x;
    let type = 1, cw = 0, arc = 0, cz = 0, cx = 0, r = 0;
    if (kind === 0) { z -= 30; }
    else if (kind === 1) { type = 2; cw = 1; arc = 1; r = 2; cz = z; cx = x - 2; z -= 2; x -= 2; }
    else if (kind === 2) { z += 31.5; type = 0; }
    else { x -= 0.01; }
    if (x < 1) x = 40;
    a.set([type, fx, fz, x, z, cw, arc, cx, cz, r, i % 12, i + 1], o);
  }
  return a;
}
function store(packed) {
  const p = mod._malloc(packed.length * 8);
  new Float64Array(mod.HEAPU8.buffer, p, packed.length).set(packed);
  const id = mod._vq_view_moves_store(p, packed.length / STRIDE);
  mod._free(p);
  return id;
}
function ms(fn, rounds = 5) {
  let best = Infinity;
  for (let r = 0; r < rounds; r++) {
    const t0 = process.hrtime.bigint();
    fn();
    best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return best;
}

const k1 = channel(20000, 0);
const k2 = channel(20000, 5);
const baseline = ms(() => {
  let minZ = Infinity, maxZ = -Infinity;
  for (const a of [k1, k2]) for (let o = 0; o < a.length; o += STRIDE) { minZ = Math.min(minZ, a[o + 2], a[o + 4]); maxZ = Math.max(maxZ, a[o + 2], a[o + 4]); }
  if (minZ > maxZ) throw new Error('empty');
}, 25);

let id1 = 0, id2 = 0;
const storeMs = ms(() => { if (id1) { mod._vq_view_moves_free(id1); mod._vq_view_moves_free(id2); } id1 = store(k1); id2 = store(k2); });
const signs = mod._malloc(5 * 8);
new Float64Array(mod.HEAPU8.buffer, signs, 5).set([1, 1, -1, 1, 0]);
let index = 0;
const buildMs = ms(() => { if (index) mod._vq_view_snap_free(index); index = mod._vq_view_snap_build(id1, id2, signs); });

const out = mod._malloc(8 * 8);
const queries = 2000;
const queryMs = ms(() => {
  for (let q = 0; q < queries; q++) mod._vq_view_snap_find(index, -((q * 7919) % 2500), 1 + ((q * 31) % 40), 0.5, out);
}) / queries;

const params = mod._malloc(13 * 8);
const hits = 200;
const hitMs = ms(() => {
  for (let q = 0; q < hits; q++) {
    new Float64Array(mod.HEAPU8.buffer, params, 13).set([1, 1, -1, 1, 0, 0.03, 900, 240, (q * 37) % 900, (q * 17) % 480, 10, 0, 0]);
    mod._vq_view_hit_test(id1, id2, params, 0, 0, out);
  }
}) / hits;

const sp = mod._malloc(19 * 8);
const strokesMs = ms(() => {
  new Float64Array(mod.HEAPU8.buffer, sp, 19).set([1, 1, 1, 0, 0.03, 900, 240, 900, 480, 10000, -1, -1, 0, 1, 0, 0, 0, -1, 1]);
  mod._vq_view_strokes_build(id1, sp, 0, 0, 0, 0);
});

const rows = [
  ['store both channels', storeMs, null],
  ['snap index build', buildMs, 50],
  ['snap query', queryMs, 0.5],
  ['hit test (both channels)', hitMs, null],
  ['stroke batches, K1 whole view', strokesMs, null],
];
console.log('\nview core, 2 × 20,000 moves (wasm)');
console.log(`baseline: node box pass over both channels ${baseline.toFixed(3)} ms`);
console.log('case                           ms        /baseline  /budget');
for (const [name, t, budget] of rows) {
  console.log(`${name.padEnd(30)} ${t.toFixed(4).padStart(9)} ${(t / baseline).toFixed(2).padStart(10)}  ${budget ? (t / budget).toFixed(3) : '—'}`);
}

// ---- region builds on two 100,000-line programs ----
const W = 1800, H = 960;
const SIGNS = [[1, 1, 0], [-1, 1, 0]];
const REGIONS = [
  ['box clear of the moves', [4, 4, 24, 24]],
  ['small box (60 × 40 px)', [870, 460, 930, 500]],
  ['half the canvas', [450, 0, 1350, 960]],
];
// The pipeline's moves of both programs held in module m, and the view fitted to them.
function setUp(m) {
  m.setPipelineText(1, program(100000, 1));
  m.setPipelineText(2, program(100000, 2));
  m.call('runPipeline', [{ config: { mode: '2-channel', toolChangeTimeEnabled: true } }]);
  const c = m.core;
  const ids = [c._vq_view_moves_store_pipeline(1), c._vq_view_moves_store_pipeline(2)];
  const signs = c._malloc(10 * 8);
  new Float64Array(c.HEAPU8.buffer, signs, 6).set([...SIGNS[0], ...SIGNS[1]]);
  if (!c._vq_view_workpiece_fit_box(ids[0], ids[1], signs, signs + 6 * 8)) throw new Error('no fit box');
  const fit = new Float64Array(c.HEAPU8.buffer, signs + 6 * 8, 4).slice();
  c._free(signs);
  const view = m.call('fitView', [fit[0], fit[1], fit[2], fit[3], W, H]);
  const p = c._malloc(19 * 8);
  const rect = c._malloc(4 * 8);
  const params = (ch) => {
    new Float64Array(c.HEAPU8.buffer, p, 19).set([
      ch, ...SIGNS[ch - 1], view.scale, view.tx, view.ty, W, H, 0, -1, -1, 0, 0, 0, 0, 0, -1, 0,
    ]);
    return p;
  };
  const region = (r) => {
    new Float64Array(c.HEAPU8.buffer, rect, 4).set(r);
    return rect;
  };
  // A digest of the published strokes, so two modules' results can be compared.
  const digest = (n) => {
    const sz = c._malloc(16);
    c._vq_view_strokes_sizes(sz);
    const [nPts, nPolys, nArrows, nPaths] = new Int32Array(c.HEAPU8.buffer, sz, 4);
    c._free(sz);
    let h = n;
    const mix = (a) => { for (let i = 0; i < a.length; i++) h = (Math.imul(h, 31) + a[i]) | 0; };
    mix(new Int32Array(c.HEAPU8.buffer, c._vq_view_strokes_points(), nPts));
    mix(new Uint32Array(c.HEAPU8.buffer, c._vq_view_strokes_polys(), nPolys));
    mix(new Int32Array(c.HEAPU8.buffer, c._vq_view_strokes_arrows(), nArrows));
    mix(new Uint32Array(c.HEAPU8.buffer, c._vq_view_strokes_paths(), nPaths));
    mix(new Int32Array(c.HEAPU8.buffer, c._vq_view_strokes_meta(), n * 11));
    mix(new Int32Array(c.HEAPU8.buffer, c._vq_view_strokes_region_meta(), n * 3));
    return [nPts / 2, h];
  };
  // K1 after a one-line edit in its middle, as typing makes it.
  const edited = () => {
    const text = program(100000, 1);
    const at = text.indexOf('\nG1 X', text.length >> 1);
    m.setPipelineText(1, `${text.slice(0, at + 5)}7${text.slice(at + 5)}`);
    m.call('runPipeline', [{ config: { mode: '2-channel', toolChangeTimeEnabled: true } }]);
    return c._vq_view_moves_store_pipeline(1);
  };
  return { c, ids, params, region, digest, edited };
}
// Both channels' region strokes: the time of the best round and a digest per channel.
function regionBuild(s, r, rounds = 5) {
  let out = [];
  const t = ms(() => {
    out = [1, 2].map((ch) => s.digest(s.c._vq_view_strokes_build_region(s.ids[ch - 1], s.params(ch), 0, 0, 0, 0, s.region(r))));
  }, rounds);
  return { t, out };
}
// Both channels in steps of `count` moves: the longest step and the digests.
function steppedBuild(s, r, count) {
  let longest = 0;
  const out = [1, 2].map((ch) => {
    let t0 = performance.now();
    const id = s.c._vq_view_strokes_region_begin(s.ids[ch - 1], s.params(ch), 0, 0, 0, 0, s.region(r));
    for (;;) {
      const done = s.c._vq_view_strokes_region_step(id, count);
      longest = Math.max(longest, performance.now() - t0);
      t0 = performance.now();
      if (done !== 0) break;
    }
    const n = s.c._vq_view_strokes_region_finish(id);
    longest = Math.max(longest, performance.now() - t0);
    return s.digest(n);
  });
  return { longest, out };
}

const now = setUp(loaded);
const earlier = earlierJs ? setUp(await loadCore(earlierJs)) : null;
const wholeMs = ms(() => {
  for (const ch of [1, 2]) now.c._vq_view_strokes_build(now.ids[ch - 1], now.params(ch), 0, 0, 0, 0);
});
// What the edit changed, as the page asks before painting it again.
const after = now.edited();
const changeOut = now.c._malloc(9 * 8);
const changeMs = ms(() => now.c._vq_view_change_region(now.ids[0], after, now.params(1), 0, 0, 0, 0, changeOut));
const [exact, , , , hasBox, ...edit] = new Float64Array(now.c.HEAPU8.buffer, changeOut, 9);
if (!hasBox) throw new Error('the edit changed no stroke');
// Cut to the canvas in whole pixels, as the page asks for it.
const cut = [Math.max(0, Math.floor(edit[0])), Math.max(0, Math.floor(edit[1])), Math.min(W, Math.ceil(edit[2])), Math.min(H, Math.ceil(edit[3]))];
REGIONS.push([`the edit's box (${cut[2] - cut[0]} × ${cut[3] - cut[1]} px)`, cut]);
now.ids[0] = after;
if (earlier) earlier.ids[0] = earlier.edited();

console.log('\nregion strokes after an edit, 2 × 100,000 lines (wasm, both channels)');
console.log(`baseline: whole stroke build of both channels ${wholeMs.toFixed(2)} ms`);
console.log(`change region of K1 (exact ${exact !== 0}): ${changeMs.toFixed(2)} ms, ${(changeMs / wholeMs).toFixed(3)} of the whole build`);
console.log('case                      points     ms   /whole  /earlier   longest step (5000)');
for (const [name, r] of REGIONS) {
  const a = regionBuild(now, r);
  const b = earlier && regionBuild(earlier, r);
  const same = !b || JSON.stringify(a.out) === JSON.stringify(b.out);
  const stepped = now.c._vq_view_strokes_region_begin ? steppedBuild(now, r, 5000) : null;
  if (stepped && JSON.stringify(stepped.out) !== JSON.stringify(a.out)) throw new Error(`${name}: stepped build differs`);
  if (!same) throw new Error(`${name}: the earlier module builds other strokes`);
  const points = a.out.reduce((n, [p]) => n + p, 0);
  console.log(
    `${name.padEnd(24)} ${String(points).padStart(7)} ${a.t.toFixed(2).padStart(7)} ${(a.t / wholeMs).toFixed(3).padStart(8)}` +
      ` ${b ? (a.t / b.t).toFixed(3).padStart(9) : '        —'}   ${stepped ? `${stepped.longest.toFixed(2)} ms (${(stepped.longest / (b ? b.t : a.t)).toFixed(3)} of the ${b ? 'earlier' : ''} one-shot build)` : '—'}`,
  );
  if (b) console.log(`${''.padEnd(24)} earlier module: ${b.t.toFixed(2)} ms`);
}
