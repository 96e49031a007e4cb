// The program checks in the wasm module under node: runChecks with scope
// BOTH on two generated 100,000-line programs, the texts in as UTF-8 bytes
// (vq_checks_run, what the documents call) and through the JSON call, the
// findings out as JSON, as a ratio to a node baseline that splits, trims and
// upper-cases the same lines and, when a second module is given, to that
// earlier build's JSON call and texts as bytes (whose findings must be the
// same), all timed in the same run.
//   node bench/checks.mjs <velquor-core.js> [earlier velquor-core.js]
import { loadCore } from '../scripts/node-core.mjs';

const [wasmModule, earlierModule] = process.argv.slice(2);
if (!wasmModule) {
  console.error('usage: checks.mjs <velquor-core.js> [earlier velquor-core.js]');
  process.exit(2);
}
const LINES = 100000;

// A turning program: tool changes with coolant, sync codes, roughing and
// finishing passes with comments, a few findings on the way.
function program(seed, syncEvery) {
  const out = ['%', 'O1000', 'G21 G40 G97 G99', 'G50 S3000'];
  let n = 10;
  let tool = 1;
  while (out.length < LINES - 3) {
    const i = out.length;
    if (i % syncEvery === 0) out.push(`M${101 + ((i / syncEvery) % 90)}`);
    else if (i % 500 === 0) {
      tool = (tool % 12) + 1;
      const t = String(tool).padStart(2, '0');
      out.push('M9', `T${t}${t} (TOOL ${tool})`, 'G96 S180 M3', 'M8');
    } else if (i % 37 === 0) out.push(`N${n++} G0 X${(60 - (i % 40)).toFixed(1)} Z2.`);
    else if (i % 11 === 0) out.push('G4 P500');
    else out.push(`G1 X${((seed + i) % 50).toFixed(3)} Z-${((i * 7) % 180) / 2} F0.${(i % 3) + 1} ; pass`);
  }
  out.push('M9', 'M30', '%');
  return out.join('\n');
}

const k1 = program(3, 1000);
const k2 = program(7, 1000);
const { core: mod, call } = await loadCore(wasmModule);
const earlier = earlierModule ? await loadCore(earlierModule) : null;
const options = { dialect: 'fanuc', syncMCodeRange: [101, 199] };

function best(rounds, fn) {
  let t = Infinity;
  let result;
  for (let r = 0; r < rounds; r++) {
    const start = process.hrtime.bigint();
    result = fn();
    t = Math.min(t, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return { ms: t, result };
}

// What the documents' runChecks does: both texts into the module as UTF-8,
// one call, the findings parsed.
const encoder = new TextEncoder();
function typed(core = mod) {
  const put = (text) => {
    const cap = text.length * 3 + 1;
    const ptr = core._malloc(cap);
    const { written } = encoder.encodeInto(text, core.HEAPU8.subarray(ptr, ptr + cap));
    return [ptr, written];
  };
  const [p1, n1] = put(k1);
  const [p2, n2] = put(k2);
  const [po] = put(JSON.stringify(options) + '\0');
  const out = core._vq_checks_run(p1, n1, p2, n2, po, 0);
  for (const p of [p1, p2, po]) core._free(p);
  const reply = JSON.parse(core.UTF8ToString(out));
  core._vq_result_free(out);
  return reply.ok;
}

let sink = 0;
const baseline = best(7, () => {
  for (const text of [k1, k2]) for (const l of text.split('\n')) sink += l.trim().toUpperCase().length;
  return sink;
});
const args = [k1, k2, options, false];
const same = JSON.stringify(typed()) === JSON.stringify(call('runChecks', args));
// The builds in alternate rounds, which goes first taking turns: a busy
// machine slows them alike. The byte roads' rounds come before the JSON
// calls', whose large texts and replies leave the heaps slower for a while.
let bytes = { ms: Infinity }, json = { ms: Infinity }, before = earlier ? { ms: Infinity } : null;
let beforeBytes = { ms: Infinity };
if (earlier) typed(earlier.core);
for (let r = 0; r < 10; r++) {
  const rounds = [
    () => {
      const b = best(1, typed);
      if (b.ms < bytes.ms) bytes = b;
    },
    () => {
      const e = best(1, () => typed(earlier.core));
      if (e.ms < beforeBytes.ms) beforeBytes = e;
    },
  ].slice(0, earlier ? 2 : 1);
  for (const round of r % 2 ? rounds.reverse() : rounds) round();
}
for (let r = 0; r < 7; r++) {
  const j = best(1, () => call('runChecks', args));
  if (j.ms < json.ms) json = j;
  if (earlier) {
    const e = best(1, () => earlier.call('runChecks', args));
    if (e.ms < before.ms) before = e;
  }
}
if (earlier && JSON.stringify(before.result) !== JSON.stringify(json.result)) {
  console.error('runChecks: the earlier build finds otherwise');
  process.exit(1);
}
console.log(`\nrunChecks, scope BOTH, 2 x ${LINES} lines (${bytes.result.length} findings${same ? '' : ', JSON call DIFFERS'})`);
console.log(`node split+trim+upper baseline: ${baseline.ms.toFixed(1)} ms`);
console.log(`runChecks, texts as bytes / baseline: ${(bytes.ms / baseline.ms).toFixed(2)}  (${bytes.ms.toFixed(1)} ms)`);
console.log(`runChecks with JSON / baseline: ${(json.ms / baseline.ms).toFixed(2)}  (${json.ms.toFixed(1)} ms)`);
if (before) {
  console.log(`earlier build, JSON / baseline: ${(before.ms / baseline.ms).toFixed(2)}  (${before.ms.toFixed(1)} ms)`);
  console.log(`earlier JSON / texts as bytes ${(before.ms / bytes.ms).toFixed(2)}, earlier JSON / JSON ${(before.ms / json.ms).toFixed(2)}`);
  if (JSON.stringify(beforeBytes.result) !== JSON.stringify(bytes.result)) {
    console.error('runChecks, texts as bytes: the earlier build finds otherwise');
    process.exit(1);
  }
  console.log(`earlier build, texts as bytes: ${beforeBytes.ms.toFixed(1)} ms, earlier/now ${(beforeBytes.ms / bytes.ms).toFixed(2)}`);
}
console.log(`target 150 ms (texts as bytes): ${bytes.ms <= 150 ? 'met' : 'NOT met'}`);
