// The optimise report inside the wasm module on two 100,000-line programs
// with 20 tools each: opening the report (both setup data builds from the
// pipeline's moves and the comparison), one quantity keystroke (the batch and
// energy figures only) and the pipeline's move comparison. Each figure is
// also given as a ratio to the pipeline run that produced the moves.
//   node bench/reports.mjs [velquor-core.js]
import fs from 'node:fs';
import { loadCore } from '../scripts/node-core.mjs';

const modulePath = process.argv[2];
if (!modulePath || !fs.existsSync(modulePath)) {
  console.log('optimise report (wasm): no module built, skipped');
  process.exit(0);
}
const { core, call, setPipelineText: setText } = await loadCore(modulePath);

// 20 tools of 5000 lines each; `feed` tells the two versions apart.
function program(lines, feed) {
  const out = ['%', 'O1000'];
  for (let i = 0; out.length < lines; i++) {
    if (i % 5000 === 0) {
      const tool = String((i / 5000) % 20 + 1).padStart(2, '0');
      out.push(`T${tool}${tool} (TOOL ${tool} CNMG120408)`, 'G96 S180', 'G0 X80 Z5');
    }
    const x = 20 + (i % 40);
    const z = -(i % 90);
    out.push(i % 10 === 3 ? `G2 X${x} Z${z} R15` : `G1 X${x} Z${z} F${feed}`);
  }
  out.push('M30');
  return out.join('\n');
}

const ms = (f) => {
  const t = performance.now();
  f();
  return performance.now() - t;
};
const best = (f, rounds = 5) => Math.min(...Array.from({ length: rounds }, () => ms(f)));

const orig = program(100000, 0.25);
const opt = program(100000, 0.2);
const config = { mode: '1-channel', toolChangeTimeEnabled: true };
let summary;
const pipeline = ms(() => {
  setText(1, orig);
  setText(2, opt);
  summary = call('runPipeline', [{ config, optimizeMode: true }]);
});

const costs = {};
for (let t = 1; t <= 20; t++) {
  const code = `T${String(t).padStart(2, '0')}${String(t).padStart(2, '0')}`;
  costs[code] = { numEdges: 4, costPerInsert: 12, toolLifePerEdge: 100 };
}
let comparison;
const open = best(() => {
  const data = call('pipelineOptimizeSetupData', [orig, opt]);
  comparison = call('compareTools', [data.original, data.optimized, costs, costs]);
  call('buildChangeLog', [comparison.toolDiffs]);
  for (const d of [data.original, data.optimized]) {
    const c = d.stats.ch1;
    call('timeBreakdown', [c.timeCutting, c.timeG0, c.timeToolChange, c.timeDwell, c.timeTotal]);
  }
  call('energyEstimate', [5, comparison.origTotalTimeMins, comparison.optTotalTimeMins, 0]);
  call('breakEven', [comparison.origTotalTimeMins, comparison.optTotalTimeMins, 60, comparison.origTotalCostPerPart, comparison.optTotalCostPerPart]);
}, 3);
// What the documents' compareBatch sends: only the fields the batch reads.
const estimate = (e) => (e ? { estTimeMinutes: e.estTimeMinutes } : null);
let qty = 1;
const keystroke = best(() => {
  qty = (qty % 100000) * 10 + 1;
  const slim = {
    ...comparison,
    toolDiffs: comparison.toolDiffs.map((d) => ({
      toolCode: d.toolCode, original: estimate(d.original), optimized: estimate(d.optimized), origCost: d.origCost, optCost: d.optCost,
    })),
  };
  call('compareBatch', [slim, qty]);
  call('energyEstimate', [5, comparison.origTotalTimeMins, comparison.optTotalTimeMins, qty]);
}, 20);
const diff = best(() => core._vq_pipeline_optimize_diff(), 10);

console.log(`\noptimise report in wasm, two programs of 100000 lines, 20 tools (${summary.k1.moveCount} and ${summary.k2.moveCount} moves, ${comparison.toolDiffs.length} tools compared)`);
console.log(`  pipeline run (baseline)       ${pipeline.toFixed(1)} ms`);
console.log(`  opening the report            ${open.toFixed(1)} ms  ratio ${(open / pipeline).toFixed(3)}`);
console.log(`  a quantity keystroke          ${keystroke.toFixed(3)} ms  ratio ${(keystroke / pipeline).toFixed(5)}`);
console.log(`  move comparison of both lists ${diff.toFixed(2)} ms  ratio ${(diff / pipeline).toFixed(4)}`);
