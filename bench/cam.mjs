// The turning cycle generator in the wasm core, as the dialog's live preview
// calls it (JSON in, block text out): a 40-element profile roughed in about
// 100 passes, and a plain shaft at 2000 passes. Figures are the median call
// and its ratio to the time the preview may take (2 ms and 50 ms).
//   node bench/cam.mjs [wasm-module]
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const wasmJs = resolve(process.argv[2] ?? resolve(here, '../build/wasm/velquor-core.js'));
const { default: create } = await import(wasmJs);
const mod = await create({ wasmBinary: readFileSync(wasmJs.replace(/\.js$/, '.wasm')) });

function cstr(s) {
  const n = mod.lengthBytesUTF8(s) + 1;
  const p = mod._malloc(n);
  mod.stringToUTF8(s, p, n);
  return p;
}
function call(name, args) {
  const np = cstr(name);
  const ap = cstr(JSON.stringify(args));
  const out = mod._vq_call(np, ap);
  const text = mod.UTF8ToString(out);
  mod._vq_result_free(out);
  mod._free(np);
  mod._free(ap);
  const reply = JSON.parse(text);
  if (reply.error !== undefined) throw new Error(reply.error);
  return reply.ok;
}

const line = (i, z0, x0, z1, x1) => ({ entityIndex: i, type: 'LINE', start: { z: z0, x: x0 }, end: { z: z1, x: x1 } });
// Steps down from the face: 20 shoulders, 40 lines, radius 5 to 24.
const profile = [line(0, 0, 0, 0, 5)];
for (let k = 0; k < 20; k++) {
  const x = 5 + k, z = -2 * k;
  profile.push(line(profile.length, z, x, z - 2, x));
  if (k < 19) profile.push(line(profile.length, z - 2, x, z - 2, x + 1));
}
const shaft = [line(0, 0, 0, 0, 10), line(1, 0, 10, -30, 10)];

const base = {
  camMode: 'roughingAndFinal', contourSide: 'OD', direction: 'Z', noseRadius: '0.4', feedrate: '0.2', stockZ: '2',
};
const cases = [
  { name: '40 elements', chain: profile, params: { ...base, stockXDia: '50', doc: '0.2' }, budget: 2 },
  { name: '2000 passes', chain: shaft, params: { ...base, stockXDia: '79.96', doc: '0.02' }, budget: 50 },
];
for (const c of cases) {
  const g = call('camGeneratorParams', [c.params, 1, null, null]);
  const first = call('generateTurningCycle', [c.chain, g]);
  if (first.warnings.length) console.log(first.warnings);
  const times = [];
  for (let r = 0; r < 31; r++) {
    const t0 = performance.now();
    call('generateTurningCycle', [c.chain, g]);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  const median = times[15];
  console.log(
    `cam ${c.name}: ${first.passCount} passes, median ${median.toFixed(3)} ms = ${(median / c.budget).toFixed(2)} of ${c.budget} ms`,
  );
}
