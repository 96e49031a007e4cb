// The program pipeline inside the wasm module on two 100,000-line channels:
// the first run, a run after a one-line change of K1 (K2 comes from the
// cache), K1 alone, and the hand-over of one channel's moves as columns
// against JSON records.
//   node bench/pipeline.mjs [velquor-core.js]
import fs from 'node:fs';
import { loadCore } from '../scripts/node-core.mjs';

const modulePath = process.argv[2];
if (!modulePath || !fs.existsSync(modulePath)) {
  console.log('pipeline (wasm): no module built, skipped');
  process.exit(0);
}
const { core, call } = await loadCore(modulePath);


function setText(channel, text) {
  const bytes = new TextEncoder().encode(text);
  const p = core._malloc(bytes.length + 1);
  core.HEAPU8.set(bytes, p);
  core._vq_pipeline_set_text(channel, p, bytes.length);
  core._free(p);
}

// The same kind of program as pipeline_bench.cpp writes.
function program(lines, seed) {
  const out = ['%', `O100${seed}`, '#1=2.5', 'T0101', 'G0 X80 Z5', 'G97 S1200'];
  let tool = 1;
  for (let i = 0; out.length < lines; i++) {
    const x = 20 + ((i * 7 + seed) % 40);
    const z = -((i * 13 + seed) % 90);
    const k = i % 10;
    if (k === 0) out.push(`G0 X${x + 10} Z2`);
    else if (k === 3) out.push(`G2 X${x} Z${z} R15`);
    else if (k === 5) out.push(`G1 X[#1*2+${x}] F0.15`);
    else if (k === 7) out.push('(finish pass)');
    else out.push(`G1 X${x} Z${z} F0.2`);
    if (i % 1000 === 999) out.push(`M${100 + (Math.floor(i / 1000) % 100)}`);
    if (i % 5000 === 4999) {
      tool = (tool % 12) + 1;
      out.push(`T${String(tool).padStart(2, '0')}01`);
    }
  }
  out.push('M30');
  return out.join('\n');
}

const ms = (f) => {
  const t = performance.now();
  f();
  return performance.now() - t;
};
const k1 = program(100000, 1);
const k2 = program(100000, 2);
const changed = k1.replace(/\nG1 X(\d)/, '\nG1 X9$1');
const config = { mode: '2-channel', toolChangeTimeEnabled: true };

let summary;
const first = ms(() => {
  setText(1, k1);
  setText(2, k2);
  summary = call('runPipeline', [{ config }]);
});
const change = ms(() => {
  setText(1, changed);
  summary = call('runPipeline', [{ config }]);
});
const k2Kept = summary.k2.generation === 1;
const alone = ms(() => {
  setText(1, k1);
  call('runPipeline', [{ config: { ...config, mode: '1-channel' } }]);
});
call('runPipeline', [{ config }]);
const columns = ms(() => core._vq_pipeline_columns(1));
const json = ms(() => call('pipelineMoves', [1]));

console.log(`\npipeline in wasm, two channels of 100000 lines (${summary.k1.moveCount} and ${summary.k2.moveCount} moves)`);
console.log(`  first run                  ${first.toFixed(1)} ms`);
console.log(`  after a one-line K1 change ${change.toFixed(1)} ms  ratio ${(change / first).toFixed(2)} (K2 kept: ${k2Kept})`);
console.log(`  K1 again, one channel      ${alone.toFixed(1)} ms`);
console.log(`  K1 moves as columns        ${columns.toFixed(1)} ms  JSON records ${json.toFixed(1)} ms  ratio ${(json / columns).toFixed(1)}`);
