// Text tools and the compare view's difference in the wasm core on 100,000-
// line programs: the line diff against the same program with 500 scattered
// edits and against an unrelated one (rows included), and each text tool, all
// through the typed exports the documents use.
// Figures are ratios to two baselines timed in the same run: the program's
// plain round trip through the boundary (into the core's heap as UTF-8 and
// read back out, no work in between) and a node pass over the same text
// (split into lines and joined again); and to the budgets (diff 300 ms and
// 1.5 s, each tool 100 ms). Best of 5, so a shared machine's load shows less.
//   node bench/tools.mjs [wasm-module]
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadCore } from '../scripts/node-core.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const wasmJs = resolve(process.argv[2] ?? resolve(here, '../build/wasm/velquor-core.js'));
const { core } = await loadCore(wasmJs);

const N = 100000;
const program = [];
for (let i = 0; i < N; i++) program.push(`N${(i + 1) * 10} G1 X${(i % 97) + 1}.5 Z-${i % 53}.25 F0.2${i % 9 === 0 ? ' (CUT)' : ''}`);
const edited = program.slice();
for (let k = 0; k < 500; k++) edited[(k * 7919 + 13) % N] = `G0 X${k}.1 Z2. (EDIT)`;
const other = [];
for (let i = 0; i < N; i++) other.push(`G2 X${i}.75 Z-${(i * 3) % 1000}.5 R${(i % 7) + 1} F0.15`);
const A = program.join('\n');
const B = edited.join('\n');
const C = other.join('\n');

function ms(fn, rounds = 5) {
  let best = Infinity;
  for (let r = 0; r < rounds; r++) {
    const t0 = process.hrtime.bigint();
    fn();
    best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return best;
}

// As web/src/core/tools.ts puts a long text: encodeInto straight into the heap.
const encoder = new TextEncoder();
const decoder = new TextDecoder();
function put(s) {
  if (s.length < 4096) {
    const bytes = core.lengthBytesUTF8(s);
    const p = core._malloc(bytes + 1);
    core.stringToUTF8(s, p, bytes + 1);
    return { p, bytes };
  }
  const size = s.length * 3 + 1;
  const p = core._malloc(size);
  const { written } = encoder.encodeInto(s, core.HEAPU8.subarray(p, p + size - 1));
  core.HEAPU8[p + written] = 0;
  return { p, bytes: written };
}
// The documents' road: texts in as UTF-8, the rows copied out of the heap.
function diffRows(left, right) {
  const l = put(left);
  const r = put(right);
  const out = core._vq_diff_rows(l.p, l.bytes, r.p, r.bytes, 0);
  const at = out >> 2;
  const rows = core.HEAP32.slice(at + 4, at + 4 + core.HEAP32[at + 3] * 3);
  core._free(out);
  core._free(l.p);
  core._free(r.p);
  return rows;
}

function tool(name, text, options) {
  const p = [put(name), put(text), put(JSON.stringify(options))];
  const out = core._vq_text_tool(p[0].p, p[1].p, p[1].bytes, p[2].p);
  const result = decoder.decode(core.HEAPU8.subarray(out + 8, out + 8 + core.HEAP32[(out >> 2) + 1]));
  if (core.HEAP32[out >> 2] < 0) throw new Error(result);
  core._free(out);
  for (const q of p) core._free(q.p);
  return result;
}

const copy = ms(() => {
  const { p } = put(A);
  const back = core.UTF8ToString(p);
  core._free(p);
  if (back.length !== A.length) throw new Error('copy');
}, 7);
const baseline = ms(() => {
  if (A.split('\n').join('\n').length !== A.length) throw new Error('split');
}, 7);
const rows = [
  ['diff, 500 scattered edits', ms(() => diffRows(A, B)), 300],
  ['diff, unrelated program', ms(() => diffRows(A, C)), 1500],
  ['translate X+1 Z-1', ms(() => tool('translateProgram', A, { offsetX: 1, offsetZ: -1 })), 100],
  ['renumber', ms(() => tool('renumberProgram', A, {})), 100],
  ['delete N numbers', ms(() => tool('stripNNumbers', A, {})), 100],
  ['remove spaces', ms(() => tool('removeProgramSpaces', A, {})), 100],
  ['formatter', ms(() => tool('formatProgram', A, {})), 100],
];
console.log('\ntext tools and compare, 100,000 lines (wasm)');
console.log(`copy: the program through the boundary and back ${copy.toFixed(3)} ms`);
console.log(`split: node split and join of the program ${baseline.toFixed(3)} ms`);
console.log('case                           ms        /copy    /split  /budget');
for (const [name, t, budget] of rows) {
  console.log(`${name.padEnd(30)} ${t.toFixed(1).padStart(9)} ${(t / copy).toFixed(2).padStart(8)} ${(t / baseline).toFixed(2).padStart(8)}  ${(t / budget).toFixed(3)}`);
}
