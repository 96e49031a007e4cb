// The number helpers (String, toFixed, Math.round, parseFloat) natively and in
// the wasm module against node's own, over the same inputs, as ratios to node.
//   node bench/numbers.mjs <bench_numbers> [velquor-core.js]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';

import { hexOfDouble, makeRandom } from '../core/tests/base/cases.mjs';
import { loadCore } from '../scripts/node-core.mjs';
import { printRatios, timeJs } from './harness.mjs';

const [nativeBench, wasmModule] = process.argv.slice(2);
if (!nativeBench) {
  console.error('usage: numbers.mjs <bench_numbers> [velquor-core.js]');
  process.exit(2);
}

const random = makeRandom(7);
const COUNT = 200000;
const sets = {
  // Coordinates and feeds as programs hold them: up to 4 decimals.
  gcode: Array.from({ length: COUNT }, () => (random.int(2000000) - 1000000) / 10 ** random.int(5)),
  // Any finite double, the shortest-digits worst case.
  random: Array.from({ length: COUNT }, () => {
    for (;;) {
      const x = new Float64Array(new Uint32Array([random.u32(), random.u32()]).buffer)[0];
      if (Number.isFinite(x) && Math.abs(x) < 1e300) return x;
    }
  }),
};

const helpers = [
  { spec: 'string', js: (x) => String(x).length },
  { spec: 'fixed:3', js: (x) => x.toFixed(3).length },
  { spec: 'fixed:20', js: (x) => x.toFixed(20).length },
  { spec: 'round', js: (x) => Math.round(x) },
  { spec: 'parseFloat', js: (s) => parseFloat(s), texts: true },
];

const call = wasmModule && fs.existsSync(wasmModule) ? (await loadCore(wasmModule)).call : null;
if (!call) console.log(`wasm module ${wasmModule ?? '(none given)'} not found: wasm column left out`);

for (const [setName, values] of Object.entries(sets)) {
  const hex = values.map(hexOfDouble).join('\n');
  const texts = values.map(String);
  const native = spawnSync(nativeBench, helpers.map((h) => h.spec), { input: hex, encoding: 'utf8', maxBuffer: 1 << 28 });
  if (native.status !== 0) throw new Error(`${nativeBench} failed: ${native.stderr}`);
  const nativeNs = Object.fromEntries(native.stdout.trim().split('\n').map((l) => l.split(' ')).map(([k, v]) => [k, Number(v)]));
  const rows = helpers.map((h) => {
    const figures = { node: timeJs(h.texts ? texts : values, h.js), native: nativeNs[h.spec] };
    if (call) {
      const [name, digits] = h.spec.split(':');
      figures.wasm = call('numberHelpersBench', [name, hex, Number(digits ?? 0), 7]).nsPerCall;
    }
    return { name: h.spec, figures };
  });
  printRatios(`number helpers, ${values.length} ${setName} values (ratio < 1: faster than node)`, 'node', rows);
}
