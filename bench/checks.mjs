// The program checks in the wasm module under node: runChecks with scope
// BOTH on two generated 100,000-line programs through the JSON call (texts
// in, findings out), as a ratio to a node baseline that splits, trims and
// upper-cases the same lines.
//   node bench/checks.mjs <velquor-core.js>
import { loadCore } from '../scripts/node-core.mjs';

const [wasmModule] = process.argv.slice(2);
if (!wasmModule) {
  console.error('usage: checks.mjs <velquor-core.js>');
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
const { call } = await loadCore(wasmModule);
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

let sink = 0;
const baseline = best(7, () => {
  for (const text of [k1, k2]) for (const l of text.split('\n')) sink += l.trim().toUpperCase().length;
  return sink;
});
const checks = best(7, () => call('runChecks', [k1, k2, options, false]));
console.log(`\nrunChecks, scope BOTH, 2 x ${LINES} lines (${checks.result.length} findings)`);
console.log(`node split+trim+upper baseline: ${baseline.ms.toFixed(1)} ms`);
console.log(`runChecks with JSON / baseline: ${(checks.ms / baseline.ms).toFixed(2)}  (${checks.ms.toFixed(1)} ms)`);
