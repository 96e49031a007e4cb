// The page's work after a one-line edit in the middle of K1 of a two-channel
// program of 2 × 100,000 lines (the generator of bench/pipeline.mjs), in
// headless Chromium, read from the renderer's own trace: every main-thread
// task of 8 ms or more with the functions its samples spent most time in.
// Against the same figures for an edit of the macro assignment at K1's top,
// which makes K1 run whole, in the same run; the longest task is also put
// against the 16 ms frame budget. After each edit the page's work on the new
// result is timed both ways in the page: the move list taken from the core
// and playback given the held moves, against the copy of every column and
// line text and playback given the columns (the way before). Needs the built documents (web/dist; build
// them with `npx vite build --minify false` for readable function names).
// Each for a shop program and for every move across the part, in a page of
// its own (VQ_SHAPE=shop|across|both picks them, both by default).
//   node bench/result-arrival.mjs [chromium]
// VQ_TRACE_OUT=<file> keeps the one-line edit's trace (of the first shape).
import { writeFile } from 'node:fs/promises';
import { afterProfilerStart, chromium, serveDocuments, startProfiledTrace } from './served-documents.mjs';
import { chosenShapes } from './large-program.mjs';
import { mainTasks, topFunctions } from './trace-tasks.mjs';

const LINES = 100000;
const ROUNDS = Number(process.env.VQ_ROUNDS ?? 3);
const shapes = chosenShapes();

const { server, url } = await serveDocuments();
const browser = await chromium.launch({
  executablePath: process.argv[2] ?? process.env.VQ_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});


// Main-thread tasks of the trace of at least `min` ms, longest first, each
// with its top functions by self time of the CPU samples inside it.
function longTasks(events, min) {
  const tasks = mainTasks(events).filter((t) => t.dur >= min).sort((a, b) => b.dur - a.dur);
  return topFunctions(events, tasks);
}

// One shape's page: the programs pasted, the edits measured and printed.
async function runShape(shape) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(() => {
    localStorage.setItem('gcode-simulator-last-config-v2', JSON.stringify({ mode: '2-channel' }));
  });
  await page.goto(url);
  await page.waitForSelector('.vq-editor-column[data-channel="k2"] .cm-content');
  await page.waitForFunction(() => window.__velquorCore?.module);
  const texts = [shape.make(LINES, 1), shape.make(LINES, 2)];
  await page.evaluate((texts) => {
    const view = (c) => {
      const content = document.querySelector(`.vq-editor-column[data-channel="k${c}"] .cm-content`);
      const tile = content && (content.cmTile || content.cmView);
      return tile ? tile.root?.view ?? tile.rootView?.view ?? tile.view ?? null : null;
    };
    window.__vqEditor = view;
    for (const c of [1, 2]) {
      const v = view(c);
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: texts[c - 1] }, userEvent: 'input.paste' });
    }
  }, texts);
  // Only the fields the wait needs cross back, so the polling adds little to the page's tasks.
  const summary = () =>
    page.evaluate(() => {
      const s = window.__velquorCore.call('pipelineSummary', []);
      return { running: s.running, k1: { generation: s.k1.generation } };
    });
  // The run for the last text has ended and the page stayed still for a second.
  async function settled(after) {
    let last = await summary();
    let since = Date.now();
    for (;;) {
      await page.waitForTimeout(100);
      const s = await summary();
      if (s.running || s.k1.generation !== last.k1.generation) {
        last = s;
        since = Date.now();
      } else if (s.k1.generation > after && Date.now() - since > 1500) {
        return s;
      }
    }
  }
  let s = await settled(0);

  // One edit under the trace; returns the long tasks of the trace.
  async function measure(edit, keep) {
    await page.waitForTimeout(500);
    await startProfiledTrace(browser, page);
    await page.evaluate((edit) => {
      const v = window.__vqEditor(1);
      const doc = v.state.doc;
      if (edit.kind === 'macro') {
        const l = doc.line(3);
        v.dispatch({ changes: { from: l.from, to: l.to, insert: `#1=2.${edit.round + 6}` }, userEvent: 'input.type' });
        return;
      }
      let n = (doc.lines >> 1) + edit.round * 7;
      while (!doc.line(n).text.startsWith('G1 X') || doc.line(n).text.includes('[')) n++;
      v.dispatch({ changes: { from: doc.line(n).from + 4, insert: String((edit.round % 8) + 1) }, userEvent: 'input.type' });
    }, edit);
    s = await settled(s.k1.generation);
    const buf = await browser.stopTracing();
    arrival.push(await page.evaluate(arrivalWork));
    if (keep) await writeFile(keep, buf);
    const trace = JSON.parse(buf.toString('utf8'));
    return longTasks(afterProfilerStart(trace.traceEvents ?? trace), 8);
  }

  // The page's work on a new result of K1, timed in the page: taking the
  // list and the first records the view reads, and playback's hand-over;
  // then the same done by copying (the columns are built for this result by
  // the first call, as they were).
  const arrivalWork = () => {
    const mod = window.__velquorCore.module;
    if (typeof mod._vq_pipeline_moves_take !== 'function') return null; // a build from before
    const t0 = performance.now();
    const id = mod._vq_pipeline_moves_take(1);
    const n = mod._vq_pipeline_moves_count(id);
    mod._vq_pipeline_moves_records(id, 0, 64);
    mod._vq_pipeline_moves_records(id, n - (n % 64 || 64), 64);
    const t1 = performance.now();
    mod._vq_playback_set_moves_pipeline(1);
    const t2 = performance.now();
    mod._vq_pipeline_moves_release(id);
    const t3 = performance.now();
    const hp = mod._vq_pipeline_columns(1);
    const buf = mod.HEAPU8.buffer;
    const h = new Int32Array(buf, hp, 21);
    const keep = [];
    for (let k = 1; k <= 12; k++) keep.push(new Float64Array(buf, h[k], h[0]).slice());
    for (let k = 13; k <= 16; k++) keep.push(new Int32Array(buf, h[k], h[0]).slice());
    for (let k = 17; k <= 18; k++) keep.push(new Uint8Array(buf, h[k], h[0]).slice());
    keep.push(JSON.parse(new TextDecoder().decode(new Uint8Array(buf, h[19], h[20]))));
    const rp = mod._vq_pipeline_rawlines(1);
    const r = new Int32Array(mod.HEAPU8.buffer, rp, 3);
    keep.push(new Int32Array(mod.HEAPU8.buffer, r[0], h[0]).slice());
    keep.push(JSON.parse(new TextDecoder().decode(new Uint8Array(mod.HEAPU8.buffer, r[1], r[2]))));
    const t4 = performance.now();
    mod._vq_playback_set_moves_columns(1, mod._vq_pipeline_columns(1));
    const t5 = performance.now();
    return { list: t1 - t0, playback: t2 - t1, copy: t4 - t3, playbackColumns: t5 - t4, kept: keep.length };
  };
  const arrival = [];
  const rows = { line: [], macro: [] };
  for (let round = 0; round < ROUNDS; round++) {
    rows.line.push(await measure({ kind: 'line', round }, round === 0 && shape === shapes[0] ? process.env.VQ_TRACE_OUT : undefined));
    rows.macro.push(await measure({ kind: 'macro', round }));
  }
  console.log(`\n${shape.title}: a one-line edit in the middle of K1, 2 × ${LINES} lines (headless Chromium, ${ROUNDS} rounds)`);
  for (const [name, runs] of [['one-line edit', rows.line], ['K1 whole (macro at the top)', rows.macro]]) {
    console.log(`\n${shape.title}, ${name}: main-thread tasks of 8 ms or more`);
    runs.forEach((tasks, r) => {
      console.log(`  round ${r + 1}: ${tasks.length} tasks, longest ${(tasks[0]?.dur ?? 0).toFixed(1)} ms`);
      for (const t of tasks.slice(0, 6)) {
        console.log(`    ${t.dur.toFixed(1).padStart(6)} ms  ${t.top.map(([f, ms]) => `${f} ${ms.toFixed(1)}`).join(' | ')}`);
      }
    });
  }
  const med = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
  if (arrival.includes(null)) arrival.length = 0;
  if (arrival.length > 0) {
    const list = med(arrival.map((a) => a.list));
    const copy = med(arrival.map((a) => a.copy));
    const pb = med(arrival.map((a) => a.playback));
    const pbc = med(arrival.map((a) => a.playbackColumns));
    console.log(`\n${shape.title}: page's work on a new K1 result (median of ${arrival.length})   ms   /before`);
    console.log(`move list taken from the core       ${list.toFixed(2).padStart(8)} ${(list / copy).toFixed(3).padStart(8)}`);
    console.log(`  before: every column and text copied ${copy.toFixed(2).padStart(5)} ${(1).toFixed(3).padStart(8)}`);
    console.log(`playback given the held moves       ${pb.toFixed(2).padStart(8)} ${(pb / pbc).toFixed(3).padStart(8)}`);
    console.log(`  before: playback given the columns ${pbc.toFixed(2).padStart(7)} ${(1).toFixed(3).padStart(8)}`);
    const now = med(arrival.map((a) => a.list + a.playback));
    const then = med(arrival.map((a) => a.copy + a.playbackColumns));
    console.log(`both                                ${now.toFixed(2).padStart(8)} ${(now / then).toFixed(3).padStart(8)}`);
    console.log(`  before                            ${then.toFixed(2).padStart(8)} ${(1).toFixed(3).padStart(8)}`);
  }
  const longest = (runs) => runs.map((t) => t[0]?.dur ?? 0).sort((a, b) => a - b)[runs.length >> 1];
  const a = longest(rows.line);
  const b = longest(rows.macro);
  console.log(`\n${shape.title}: longest task (median)     ms  /K1 whole  /16 ms`);
  console.log(`one-line edit        ${a.toFixed(1).padStart(7)} ${(a / b).toFixed(2).padStart(10)} ${(a / 16).toFixed(2).padStart(7)}`);
  console.log(`K1 whole             ${b.toFixed(1).padStart(7)} ${(1).toFixed(2).padStart(10)} ${(b / 16).toFixed(2).padStart(7)}`);
  await page.close();
}

try {
  for (const shape of shapes) await runShape(shape);
} finally {
  await browser.close();
  server.close();
}
