// The panels that total moves, inside the wasm module on two channels of
// 100,000 lines (generated, with cycles, dwells and sync codes): each figure
// read over the moves the pipeline holds against the same figure from copies
// of the move lists handed through the boundary as JSON, the way the page did
// it. Prints each time and the ratio held / copies.
//   node bench/panels.mjs [velquor-core.js]
import fs from 'node:fs';
import { loadCore } from '../scripts/node-core.mjs';

const modulePath = process.argv[2];
if (!modulePath || !fs.existsSync(modulePath)) {
  console.log('panels over the held moves (wasm): no module built, skipped');
  process.exit(0);
}
const { core, call, setPipelineText: setText } = await loadCore(modulePath);

// Tools of 5000 lines, a turning cycle over a numbered contour per tool,
// arcs, dwells and a sync code every 1000 lines.
function program(lines, seed) {
  const out = ['%', `O${1000 + seed}`];
  let n = 0;
  for (let i = 0; out.length < lines; i++) {
    if (i % 5000 === 0) {
      const tool = String(((i / 5000) % 20) + 1).padStart(2, '0');
      n += 1;
      out.push(`T${tool}${tool} (TOOL ${tool} CNMG120408)`, 'G96 S180 M3', 'G0 X82 Z2', 'G71 U2 R0.5',
        `G71 P${n}00 Q${n}20 U0.4 W0.1 F0.25`, `N${n}00 G0 X20`, `N${n}10 G1 Z-20 F0.1`, `N${n}20 X82`,
        `G70 P${n}00 Q${n}20`);
    }
    if (i % 1000 === 500) out.push(`M${100 + ((i / 1000) | 0) % 50}`);
    const x = 20 + ((i * 7 + seed) % 40);
    const z = -((i * 13 + seed) % 90);
    out.push(i % 10 === 3 ? `G2 X${x} Z${z} R15` : i % 97 === 5 ? 'G4 P100' : `G1 X${x} Z${z} F0.2`);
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
const k2 = program(100000, 7);
setText(1, k1);
setText(2, k2);
const summary = call('runPipeline', [{ config: { mode: '2-channel', toolChangeTimeEnabled: true } }]);
const sync = summary.syncPoints;
const settings = { rapidRate: 15000, fallbackFeed: 1000 };
const transform = { xSign: 1, zSign: 1, zAdd: 0 };
const fields = {
  rawK1: k1, rawK2: k2, isDual: true, k1t: transform, k2t: { xSign: 1, zSign: -1, zAdd: 300 }, syncPoints: sync,
  isOptimizeMode: false, isCostAnalysisMode: false,
};

// The copies as the page held them (records built once, not timed) and what
// a panel then paid per figure: the lists through JSON into the core again.
const moves1 = call('pipelineMoves', [1]);
const moves2 = call('pipelineMoves', [2]);

function handoverText() {
  const json = JSON.stringify(fields);
  const size = core.lengthBytesUTF8(json) + 1;
  const p = core._malloc(size);
  core.stringToUTF8(json, p, size);
  const out = core._vq_pipeline_setup_sheet_input(p);
  core._free(p);
  const text = core.UTF8ToString(out);
  core._vq_result_free(out);
  return text;
}

const rows = [
  ['statistics panel, both channels', () => call('pipelineStats', [settings, true, sync]),
    () => call('programStats', [moves1, moves2, settings, sync]), 5, 1],
  ['statistics panel, K1 alone', () => call('pipelineStats', [settings, false, null]),
    () => call('channelStats', [moves1, settings]), 5, 1],
  ['cost report setup data (K1)', () => call('pipelineProgramSetupData', [1, k1]),
    () => call('buildSetupSheetData', [k1, '', moves1, [], false, []]), 3, 1],
  ['setup sheet hand-over text', handoverText,
    () => JSON.stringify({ rawK1: k1, rawK2: k2, movesK1: moves1, movesK2: moves2, ...fields }), 3, 3],
];

// The optimise report's two programs, K1 against K2 in optimise mode.
const optimiseRows = () => {
  call('runPipeline', [{ config: { mode: '1-channel', toolChangeTimeEnabled: true }, optimizeMode: true }]);
  const o1 = call('pipelineMoves', [1]);
  const o2 = call('pipelineMoves', [2]);
  return [['optimise report setup data (both)', () => call('pipelineOptimizeSetupData', [k1, k2]),
    () => [call('buildSetupSheetData', [k1, '', o1, [], false, []]), call('buildSetupSheetData', [k2, '', o2, [], false, []])], 3, 1]];
};

console.log(`\npanels over the held moves in wasm, two channels of 100000 lines (${summary.k1.moveCount} and ${summary.k2.moveCount} moves)`);
const print = (list) => {
  for (const [name, held, copies, heldRounds, copyRounds] of list) {
    // Rounds of the two paths alternate, so both meet the heap in the same state.
    let a = Infinity;
    let b = Infinity;
    for (let r = 0; r < Math.max(heldRounds, copyRounds); r++) {
      if (r < heldRounds) a = Math.min(a, ms(held));
      if (r < copyRounds) b = Math.min(b, ms(copies));
    }
    console.log(`  ${name.padEnd(34)} held ${a.toFixed(1).padStart(8)} ms  copies ${b.toFixed(1).padStart(8)} ms  ratio ${(a / b).toFixed(4)}`);
  }
};
print(rows);
print(optimiseRows());
console.log('  (target: the statistics panel opens on 2 x 100000 lines in under 50 ms)');
