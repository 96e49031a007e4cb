// The interpreter in the wasm module under node over the native benchmark's
// generated 100,000-line lathe program: the columnar hand-over (text in,
// typed columns, bounds and tools out) and the JSON call, in lines per
// second and as ratios to a node baseline that splits and trims the lines,
// to the npm interpreter gcode-toolpath (bench/package.json) over the same
// text, and, when a second module is given, to an earlier build's columnar
// hand-over, all timed in the same run.
//   node bench/interpreter.mjs <bench_interpreter> <velquor-core.js> [earlier velquor-core.js]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { loadCore } from '../scripts/node-core.mjs';

const [nativeBench, wasmModule, earlierModule] = process.argv.slice(2);
if (!nativeBench || !wasmModule) {
  console.error('usage: interpreter.mjs <bench_interpreter> <velquor-core.js>');
  process.exit(2);
}
const native = spawnSync(nativeBench, [], { encoding: 'utf8' });
process.stdout.write(native.stdout);
const program = spawnSync(nativeBench, ['--program'], { encoding: 'utf8', maxBuffer: 1 << 28 }).stdout;
const LINES = program.split('\n').length - 1;

const { core, call: jsonCall } = await loadCore(wasmModule);
const earlier = earlierModule ? (await loadCore(earlierModule)).core : null;
let Toolpath = null;
try {
  Toolpath = createRequire(new URL('./package.json', import.meta.url))('gcode-toolpath');
} catch {
  console.log('gcode-toolpath not installed (npm ci in bench/)');
}

function best(rounds, fn) {
  let t = Infinity;
  for (let r = 0; r < rounds; r++) {
    const start = process.hrtime.bigint();
    fn();
    t = Math.min(t, Number(process.hrtime.bigint() - start) / 1e9);
  }
  return t;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const dialectOf = (m) => {
  const ptr = m._malloc(8);
  m.stringToUTF8('fanuc', ptr, 8);
  return ptr;
};
const dialect = dialectOf(core);
const earlierDialect = earlier ? dialectOf(earlier) : 0;
let sink = 0;

// What the canvas wrapper does: encode the text into the module, interpret,
// copy every column out, read the side table, free.
// (`core` and `dialect` of the module timed: this build's or an earlier one's.)
function columnsOf(core, dialect) {
  const cap = program.length * 3 + 1;
  const ptr = core._malloc(cap);
  const { written } = encoder.encodeInto(program, core.HEAPU8.subarray(ptr, ptr + cap));
  const handle = core._vq_moves_columns(ptr, written, dialect, 0, 15000, 3, NaN, NaN, 0);
  core._free(ptr);
  const buf = core.HEAPU8.buffer;
  const h = new Int32Array(buf, core._vq_moves_columns_header(handle), 21);
  const n = h[0];
  for (let s = 1; s <= 12; s++) sink += new Float64Array(buf, h[s], n).slice().length;
  for (let s = 13; s <= 16; s++) sink += new Int32Array(buf, h[s], n).slice().length;
  for (let s = 17; s <= 18; s++) sink += new Uint8Array(buf, h[s], n).slice().length;
  const side = JSON.parse(decoder.decode(new Uint8Array(buf, h[19], h[20])));
  sink += side.tools.length + n;
  core._vq_moves_columns_free(handle);
  return n;
}

const columns = () => columnsOf(core, dialect);

// Whole move records built in node from the columns and the line texts (what
// the typed wrapper's interpretProgram does).
function records() {
  const cap = program.length * 3 + 1;
  const ptr = core._malloc(cap);
  const { written } = encoder.encodeInto(program, core.HEAPU8.subarray(ptr, ptr + cap));
  const handle = core._vq_moves_columns(ptr, written, dialect, 0, 15000, 3, NaN, NaN, 0);
  core._free(ptr);
  const buf = core.HEAPU8.buffer;
  const h = new Int32Array(buf, core._vq_moves_columns_header(handle), 21);
  const n = h[0];
  const f = (s) => new Float64Array(buf, h[s], n).slice();
  const [fx, fz, tx, tz, dur] = [f(1), f(2), f(3), f(4), f(11)];
  const line = new Int32Array(buf, h[13], n).slice();
  const side = JSON.parse(decoder.decode(new Uint8Array(buf, h[19], h[20])));
  const r = new Int32Array(buf, core._vq_moves_columns_rawlines(handle), 3);
  const idx = new Int32Array(buf, r[0], n).slice();
  const texts = JSON.parse(decoder.decode(new Uint8Array(buf, r[1], r[2])));
  const out = new Array(n);
  for (let i = 0; i < n; i++) {
    out[i] = { from: { x: fx[i], z: fz[i] }, to: { x: tx[i], z: tz[i] }, lineNumber: line[i], rawLine: texts[idx[i]], durationMs: dur[i] };
  }
  core._vq_moves_columns_free(handle);
  sink += out.length + side.tools.length;
  return n;
}


const baseline = best(15, () => {
  for (const l of program.split('\n')) sink += l.trim().length;
});
const moves = columns();
// This build and the earlier one in alternate rounds: a busy machine slows both alike.
let col = Infinity;
let before = earlier ? Infinity : null;
for (let r = 0; r < 15; r++) {
  col = Math.min(col, best(1, columns));
  if (earlier) before = Math.min(before, best(1, () => columnsOf(earlier, earlierDialect)));
}
const rec = best(7, records);
const json = best(3, () => {
  sink += jsonCall('interpretProgram', [program]).length;
});

// The peer interpreter: every line and arc handed to callbacks, as the
// columns hand over every move.
const peer = Toolpath
  ? best(3, () => {
      new Toolpath({ addLine: () => sink++, addArcCurve: () => sink++ }).loadFromStringSync(program);
    })
  : null;

const rows = [
  ['baseline (split + trim)', LINES / baseline, 1],
  ['columns + bounds + tools', LINES / col, col / baseline],
  ...(before !== null ? [['columns, earlier build', LINES / before, before / baseline]] : []),
  ...(peer !== null ? [['gcode-toolpath (npm)', LINES / peer, peer / baseline]] : []),
  ['records (6 fields) via columns', LINES / rec, rec / baseline],
  ['interpretProgram as JSON', LINES / json, json / baseline],
];
console.log(`\ninterpreter: ${LINES} lines, ${moves} moves (wasm under node ${process.version})`);
console.log('case                              lines/s      s/baseline');
for (const [name, rate, ratio] of rows) {
  console.log(`${name.padEnd(28)}${rate.toFixed(0).padStart(14)}  ${ratio.toFixed(2).padStart(8)}`);
}
if (peer !== null) console.log(`gcode-toolpath/columns ${(peer / col).toFixed(1)}`);
if (before !== null) console.log(`earlier/columns ${(before / col).toFixed(2)}`);
console.log(`columnar target 2500000: ${LINES / col >= 2.5e6 ? 'met' : 'NOT met'}${sink === 42 ? '' : ''}`);
