// The program pipeline inside the wasm module on two 100,000-line channels
// and on one of 200,000: the first run, a one-line edit in the middle of K1
// (run from the edit, K2 from the cache) against K1 interpreted whole, the
// same edit run in slices as the page runs it (longest slice, time to the new
// result), the view storing the lists after an edit, the statistics over the
// held moves against JSON copies, and the hand-over of one channel's moves as
// columns against JSON records. Each
// for a shop program and for every move across the part (VQ_SHAPE=shop|
// across|both picks them, both by default).
//   node bench/pipeline.mjs [velquor-core.js]
import fs from 'node:fs';
import { loadCore } from '../scripts/node-core.mjs';
import { chosenShapes } from './large-program.mjs';

//   node bench/pipeline.mjs [velquor-core.js] --slices [baseline velquor-core.js]
// times only the runs in slices by dialect, for the module and, when given, an
// earlier build of it in the same run.
const modulePath = process.argv[2];
if (!modulePath || !fs.existsSync(modulePath)) {
  console.log('pipeline (wasm): no module built, skipped');
  process.exit(0);
}
const slicesOnly = process.argv[3] === '--slices';
const baselinePath = slicesOnly ? process.argv[4] : undefined;
let { core, call, setPipelineText: setText } = await loadCore(modulePath);
const shapes = chosenShapes();


const ms = (f) => {
  const t = performance.now();
  f();
  return performance.now() - t;
};
const best = (rounds, f) => Math.min(...Array.from({ length: rounds }, (_, r) => ms(() => f(r))));
// One line in the middle of a program changed as typing does; each round a
// different line, so no round finds its text in the cache.
const editMiddle = (text, round) => {
  const at = text.indexOf('\nG1 X', (text.length >> 1) + round * 40);
  return `${text.slice(0, at + 5)}${(round % 8) + 1}${text.slice(at + 5)}`;
};
const config = { mode: '2-channel', toolChangeTimeEnabled: true };

// The one-line edit as the pipeline runs it now, against a K1 interpreted
// whole in a second module instance (K1 empty before, K2 from its cache).
let whole = await loadCore(modulePath);
function setTextIn(mod, channel, text) {
  const bytes = new TextEncoder().encode(text);
  const p = mod._malloc(bytes.length + 1);
  mod.HEAPU8.set(bytes, p);
  mod._vq_pipeline_set_text(channel, p, bytes.length);
  mod._free(p);
}
// Best of the figures f returns (the part of a round worth timing).
function bestInner(rounds, f) {
  let b = Infinity;
  for (let r = 0; r < rounds; r++) b = Math.min(b, f(r));
  return b;
}

function run(title, a, b, cfg) {
  let summary;
  const first = ms(() => {
    setText(1, a);
    setText(2, b);
    summary = call('runPipeline', [{ config: cfg }]);
  });
  const edit = bestInner(5, (r) => {
    const text = editMiddle(a, r);
    const t = performance.now();
    setText(1, text);
    summary = call('runPipeline', [{ config: cfg }]);
    return performance.now() - t;
  });
  setTextIn(whole.core, 2, b);
  const full = bestInner(5, (r) => {
    setTextIn(whole.core, 1, '');
    whole.call('runPipeline', [{ config: cfg }]);
    const text = editMiddle(a, r);
    const t = performance.now();
    setTextIn(whole.core, 1, text);
    whole.call('runPipeline', [{ config: cfg }]);
    return performance.now() - t;
  });
  console.log(`\n${title} (${summary.k1.moveCount} and ${summary.k2.moveCount} moves)`);
  console.log(`  first run                    ${first.toFixed(1)} ms`);
  console.log(`  K1 interpreted whole         ${full.toFixed(1)} ms`);
  console.log(`  one-line K1 edit, from there ${edit.toFixed(1)} ms  ratio ${(edit / full).toFixed(2)}${b ? ` (K2 kept: ${summary.k2.generation === 1})` : ''}`);
  return { summary, full, edit };
}

// The edit run in slices as the page's scheduler runs them: steps whose
// budget follows their cost (aim 1.5 ms, judged over 3 ms of steps, cut at
// once by a step of twice the aim; 1024 units at a run's start), up to 4 ms
// per slice. Reports the longest slice, the longest single step and the time
// to the new result.
function sliced(mod, callIn, text, cfg) {
  setTextIn(mod, 1, text);
  const t0 = performance.now();
  callIn('beginPipeline', [{ config: cfg }]);
  let longestSlice = performance.now() - t0;
  let longestStep = longestSlice;
  let budget = 1024;
  let slices = 1;
  const clamp = (b) => Math.round(Math.min(65536, Math.max(256, b)));
  for (let done = false; !done; ) {
    const s0 = performance.now();
    let w0 = s0;
    let units = 0;
    for (;;) {
      const t = performance.now();
      done = mod._vq_pipeline_step(budget) === 1;
      const t1 = performance.now();
      const dt = t1 - t;
      longestStep = Math.max(longestStep, dt);
      units += budget;
      if (dt >= 3) {
        budget = clamp((budget * 1.5) / dt);
        w0 = t1;
        units = 0;
      } else if (t1 - w0 >= 3) {
        budget = clamp(budget * Math.min(2, Math.max(0.5, (1.5 * units) / (t1 - w0) / budget)));
        w0 = t1;
        units = 0;
      }
      if (done || t1 - s0 >= 4) break;
    }
    longestSlice = Math.max(longestSlice, performance.now() - s0);
    slices++;
  }
  return { longestSlice, longestStep, total: performance.now() - t0, slices };
}

function runSliced(title, a, b, cfg, full) {
  setText(1, a);
  setText(2, b);
  call('runPipeline', [{ config: cfg }]);
  let best = null;
  for (let r = 0; r < 5; r++) {
    const s = sliced(core, call, editMiddle(a, r + 10), cfg);
    if (!best || s.total < best.total) best = { ...s, longestStep: Math.min(best?.longestStep ?? Infinity, s.longestStep) };
  }
  // The first run of the whole text in slices, as a load does.
  setTextIn(whole.core, 1, '');
  setTextIn(whole.core, 2, b);
  whole.call('runPipeline', [{ config: cfg }]);
  const load = sliced(whole.core, whole.call, a, cfg);
  console.log(`  in slices (${title})`);
  console.log(`    one-line K1 edit: longest slice ${best.longestSlice.toFixed(1)} ms, longest step ${best.longestStep.toFixed(1)} ms, new result after ${best.total.toFixed(1)} ms in ${best.slices} slices  ratio to K1 whole ${(best.total / full).toFixed(2)}`);
  console.log(`    first load:       longest slice ${load.longestSlice.toFixed(1)} ms, new result after ${load.total.toFixed(1)} ms in ${load.slices} slices`);
}

// The pieces of the hand-over to the page after a run: columns built in the
// core, copied out and made into records.
function handOver(channel) {
  const t0 = performance.now();
  core._vq_pipeline_columns(channel);
  const t1 = performance.now();
  call('pipelineMoves', [channel, 0, 1]);
  return t1 - t0;
}

// Runs in slices as the page's scheduler runs them, its budget carried from
// run to run, in every dialect: a first load (new texts in both channels), an
// edit of a line with a '#' in the middle of K1 (the macro passes read the
// whole text again) and a one-line edit. Prints the longest step, the longest
// slice and the time to the result.
async function slicesByDialect(path, label, shape) {
  const mod = await loadCore(path);
  let budget = 4096;
  const sliceRun = () => {
    const t0 = performance.now();
    mod.call('beginPipeline', [{ config: cfgNow }]);
    let longestStep = performance.now() - t0;
    let longestSlice = longestStep;
    let slices = 1;
    let steps = 1;
    let over4 = longestStep > 4 ? 1 : 0;
    for (let done = false; !done; slices++) {
      const s0 = performance.now();
      for (;;) {
        const t = performance.now();
        done = mod.core._vq_pipeline_step(budget) === 1;
        const dt = performance.now() - t;
        longestStep = Math.max(longestStep, dt);
        steps++;
        if (dt > 4) over4++;
        const f = dt > 0.05 ? 1.5 / dt : 2;
        budget = Math.round(Math.min(65536, Math.max(256, budget * Math.min(2, Math.max(0.5, f)))));
        if (done || performance.now() - s0 >= 4) break;
      }
      longestSlice = Math.max(longestSlice, performance.now() - s0);
    }
    return { longestStep, longestSlice, total: performance.now() - t0, slices, steps, over4 };
  };
  let cfgNow = config;
  const fmt = (r) =>
    `step ${r.longestStep.toFixed(1).padStart(5)} ms (${r.over4}/${r.steps} > 4 ms), slice ${r.longestSlice.toFixed(1).padStart(5)} ms, result ${r.total.toFixed(0).padStart(4)} ms`;
  // Three rounds, each with texts of its own: the middle of their longest
  // steps, slices and times (a loaded machine stretches any single step),
  // and the steps above 4 ms of all three.
  const worst = (f) => {
    const rs = [0, 1, 2].map((r) => f(r));
    const mid = (k) => rs.map((x) => x[k]).sort((a, b) => a - b)[1];
    const sum = (k) => rs.reduce((a, x) => a + x[k], 0);
    return { longestStep: mid('longestStep'), longestSlice: mid('longestSlice'), total: mid('total'), steps: sum('steps'), over4: sum('over4') };
  };
  // The macro use is a cut (G1) in one shape, an approach (G0) in the other.
  const hashEdit = (text, round) => {
    const use = /G[01] X\[#1\*2\+/g;
    use.lastIndex = (text.length >> 1) + round * 400;
    const at = use.exec(text).index + 10;
    return `${text.slice(0, at)}${(round % 8) + 1}${text.slice(at)}`;
  };
  console.log(`\n${label}, ${shape.title}: runs in slices by dialect (middle of 3 rounds)`);
  for (const [title, lines, two] of [['2 x 100000', 100000, true], ['1 x 200000', 200000, false]]) {
    for (const dialect of ['fanuc', 'siemens', 'haas', 'fagor', 'okuma', 'mitsubishi']) {
      cfgNow = { ...config, mode: two ? '2-channel' : '1-channel', cncDialect: dialect };
      let seed = 10;
      let a = '';
      const load = worst(() => {
        seed += 2;
        a = shape.make(lines, seed);
        mod.setPipelineText(1, a);
        mod.setPipelineText(2, two ? shape.make(lines, seed + 1) : '');
        return sliceRun();
      });
      const hash = worst((r) => {
        a = hashEdit(a, r);
        mod.setPipelineText(1, a);
        return sliceRun();
      });
      const edit = worst((r) => {
        a = editMiddle(a, r);
        mod.setPipelineText(1, a);
        return sliceRun();
      });
      console.log(`  ${title} ${dialect.padEnd(10)} first load: ${fmt(load)} | '#' edit: ${fmt(hash)} | one-line edit: ${fmt(edit)}`);
    }
  }
}
// Playback taking both channels' new final moves after a one-line edit
// (vq_playback_set_moves_pipeline, as the page calls it when a result
// arrives), with the steps in the middle of the lists and the sync map of
// both channels to rebuild: this module and, when given, an earlier build.
//   node bench/pipeline.mjs [velquor-core.js] --playback [baseline velquor-core.js]
async function playbackTake(path, shape) {
  const mod = await loadCore(path);
  const k1 = shape.make(100000, 1);
  mod.setPipelineText(1, k1);
  mod.setPipelineText(2, shape.make(100000, 2));
  let summary = mod.call('runPipeline', [{ config }]);
  mod.call('playbackConfigure', [config]);
  mod.call('playbackSetSyncSource', [summary.syncPoints, '', '']);
  mod.core._vq_playback_set_moves_pipeline(1);
  mod.core._vq_playback_set_moves_pipeline(2);
  mod.call('playbackSetSteps', [summary.k1.moveCount >> 1, summary.k2.moveCount >> 1]);
  let took = Infinity;
  for (let r = 0; r < 7; r++) {
    mod.setPipelineText(1, editMiddle(k1, r + 30));
    summary = mod.call('runPipeline', [{ config }]);
    const t = performance.now();
    mod.core._vq_playback_set_moves_pipeline(1);
    mod.core._vq_playback_set_moves_pipeline(2);
    took = Math.min(took, performance.now() - t);
  }
  return { took, moves: `${summary.k1.moveCount} and ${summary.k2.moveCount}` };
}
if (process.argv[3] === '--playback') {
  for (const shape of shapes) {
    const now = await playbackTake(modulePath, shape);
    const base = process.argv[4] ? await playbackTake(process.argv[4], shape) : null;
    console.log(`${shape.title}: playback takes both channels' moves after an edit (${now.moves} moves) ${now.took.toFixed(2)} ms` +
      (base ? `  baseline build ${base.took.toFixed(2)} ms  ratio ${(now.took / base.took).toFixed(3)}` : ''));
  }
  process.exit(0);
}
if (slicesOnly) {
  for (const shape of shapes) {
    await slicesByDialect(modulePath, 'this build', shape);
    if (baselinePath) await slicesByDialect(baselinePath, 'baseline build', shape);
  }
  process.exit(0);
}

// The view storing both channels' lists after an edit, as the page's
// MovesHandle does with a list the pipeline handed out, against storing as
// many moves handed over packed (12 numbers each), timed in the same run.
function viewStore(cfg, k1) {
  let held = Infinity;
  let first = 0;
  let count = 0;
  for (let r = 0; r < 5; r++) {
    setText(1, editMiddle(k1, r + 20));
    const s = call('runPipeline', [{ config: cfg }]);
    count = s.k1.moveCount + s.k2.moveCount;
    const t = performance.now();
    const ids = [core._vq_view_moves_store_pipeline(1), core._vq_view_moves_store_pipeline(2)];
    const dt = performance.now() - t;
    held = Math.min(held, dt);
    if (r === 0) first = dt;
    for (const id of ids) core._vq_view_moves_free(id);
  }
  const packed = new Float64Array(count * 12);
  for (let i = 0; i < count; i++) packed[i * 12] = 1;
  const p = core._malloc(packed.byteLength);
  core.HEAPF64.set(packed, p / 8);
  const unpacked = best(5, () => core._vq_view_moves_free(core._vq_view_moves_store(p, count)));
  core._free(p);
  console.log(`  lists stored for the view    ${held.toFixed(2)} ms, first ${first.toFixed(2)} ms (${count} moves)  packed store of as many ${unpacked.toFixed(2)} ms  ratio ${(held / unpacked).toFixed(3)}`);
}

for (const shape of shapes) {
  // Each shape in modules of its own, as fresh as the first shape's.
  if (shape !== shapes[0]) {
    ({ core, call, setPipelineText: setText } = await loadCore(modulePath));
    whole = await loadCore(modulePath);
  }
  const k1 = shape.make(100000, 1);
  const k2 = shape.make(100000, 2);
  const full2 = run(`${shape.title}: pipeline in wasm, two channels of 100000 lines`, k1, k2, config);
  runSliced('two channels of 100000 lines', k1, k2, config, full2.full);
  viewStore(config, k1);
  console.log(`  K1 columns for the page after the edit ${handOver(1).toFixed(1)} ms`);
  // The statistics over the held lists against the same over JSON copies.
  const settings = { rapidRate: 15000, fallbackFeed: 1000 };
  setText(1, k1);
  setText(2, k2);
  const syncPoints = call('runPipeline', [{ config }]).syncPoints;
  const held = best(3, () => call('pipelineStats', [settings, true, syncPoints]));
  const copies = best(3, () => call('programStats', [call('pipelineMoves', [1]), call('pipelineMoves', [2]), settings, syncPoints]));
  console.log(`  statistics over held moves   ${held.toFixed(1)} ms  over JSON copies ${copies.toFixed(1)} ms  ratio ${(held / copies).toFixed(3)}`);
  const columns = ms(() => core._vq_pipeline_columns(1));
  const json = ms(() => call('pipelineMoves', [1]));
  console.log(`  K1 moves as columns          ${columns.toFixed(1)} ms  JSON records ${json.toFixed(1)} ms  ratio ${(json / columns).toFixed(1)}`);

  const k200 = shape.make(200000, 3);
  const one = run(`${shape.title}: pipeline in wasm, one channel of 200000 lines`, k200, '', { ...config, mode: '1-channel' });
  runSliced('one channel of 200000 lines', k200, '', { ...config, mode: '1-channel' }, one.full);
}
