// Lathe view hot paths in the wasm core on two channels of 20,000 moves each:
// handing the moves over, building the snap index, snap queries, hit tests and
// the stroke batches of a full view. Figures are ratios to a plain node pass
// over the same moves (computing their box) timed in the same run, and to the
// view's budgets (index 50 ms, query 0.5 ms).
//   node bench/view.mjs [wasm-module]
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadCore } from '../scripts/node-core.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const wasmJs = resolve(process.argv[2] ?? resolve(here, '../build/wasm/velquor-core.js'));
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
