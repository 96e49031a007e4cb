// The lathe view after a one-line edit in the middle of K1 of two channels of
// 100,000 lines (the generator of bench/pipeline.mjs) in headless Chromium:
// the page's longest task and the main-thread tasks above 8 ms (from the
// renderer's trace, each with the functions the profiler saw most), and the time from
// the end of the quiet time (the text handed to the core) to the new result,
// to the new tool paths (the last pixels the core rasterised laid onto the
// path layer, shown at the next frame) and to the complete picture (the last
// drawing on the view's canvas before the page stays still for a second;
// the minimap's picture may come later than the paths). Baselines in the same run: the same
// picture painted whole (a theme switch there and back), and an edit of the
// macro assignment at K1's top that every later line depends on (K1
// interpreted whole, its picture painted whole). A second one-line edit
// follows the first, as typing goes on. Each for a shop program and
// for every move across the part, in a page of its own (VQ_SHAPE=shop|across|
// both picks them, both by default). Needs the built documents (VQ_DIST: a
// folder of other built documents, an earlier revision's, served instead).
//   node bench/edit-redraw.mjs [chromium]
import { afterProfilerStart, chromium, serveDocuments, startProfiledTrace } from './served-documents.mjs';
import { chosenShapes } from './large-program.mjs';

const LINES = 100000;
const shapes = chosenShapes();
const { server, url } = await serveDocuments(process.env.VQ_DIST);
const browser = await chromium.launch({
  executablePath: process.argv[2] ?? process.env.VQ_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});


// In the page: events on one clock (performance.now) and the editors.
function instrument() {
  const w = window;
  const mod = w.__velquorCore.module;
  w.__bench = { firstText: null, runEnded: null, lastDraw: null, lastAny: null, lastPaths: null, readBacks: 0 };
  const b = w.__bench;
  // The quiet time ends when a text goes in, whole or as its changed part.
  // Emscripten's export is a stub that puts the wasm function in its own
  // place on its first call, so the property keeps the wrapper.
  for (const name of ['_vq_pipeline_set_text', '_vq_pipeline_splice_text']) {
    let real = mod[name];
    const wrapper = function (...a) {
      if (b.firstText === null) b.firstText = performance.now();
      return real.apply(this, a);
    };
    Object.defineProperty(mod, name, { configurable: true, get: () => wrapper, set: (f) => { real = f; } });
  }
  // The core's rasterising of the paths is drawing too: a long picture draws
  // on a canvas only once its pixels are done.
  for (const name of ['_vq_view_raster_add', '_vq_view_raster_compose']) {
    let real = mod[name];
    const wrapper = function (...a) {
      try {
        return real.apply(this, a);
      } finally {
        b.lastAny = performance.now();
      }
    };
    Object.defineProperty(mod, name, { configurable: true, get: () => wrapper, set: (f) => { real = f; } });
  }
  // Read-backs of the big canvases: a painting in slices reads a pixel after its steps.
  const read = CanvasRenderingContext2D.prototype.getImageData;
  CanvasRenderingContext2D.prototype.getImageData = function (...a) {
    if (this.canvas.width > 400) b.readBacks++;
    return read.apply(this, a);
  };
  // Drawing on any canvas keeps the page from counting as still (a picture is
  // painted off screen first); the picture is complete at the view canvas's
  // last drawing.
  for (const name of ['drawImage', 'stroke', 'fill', 'fillRect', 'clearRect', 'putImageData']) {
    const f = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...a) {
      try {
        return f.apply(this, a);
      } finally {
        b.lastAny = performance.now();
        if (name === 'drawImage' && this.canvas.isConnected && this.canvas.closest('.vq-view-area')) b.lastDraw = b.lastAny;
        if (name === 'putImageData' && this.canvas.width > 400) b.lastPaths = b.lastAny;
      }
    };
  }
  w.__editor = (c) => {
    const content = document.querySelector(`.vq-editor-column[data-channel="k${c}"] .cm-content`);
    const tile = content && (content.cmTile || content.cmView);
    return tile ? tile.root?.view ?? tile.rootView?.view ?? tile.view ?? null : null;
  };
  // The run's end, seen by polling the core's summary every 10 ms.
  w.__watch = () => {
    const s0 = w.__velquorCore.call('pipelineSummary', []);
    const gen = s0.k1.generation + s0.k2.generation;
    clearInterval(w.__watchId);
    w.__watchId = setInterval(() => {
      const s = w.__velquorCore.call('pipelineSummary', []);
      if (!s.running && s.k1.generation + s.k2.generation > gen) {
        b.runEnded = performance.now();
        clearInterval(w.__watchId);
      }
    }, 10);
  };
}

// Waits until no drawing happened for a second (and the run, when one is expected, has ended).
async function still(page, run) {
  for (let t = 0; t < 600; t++) {
    await page.waitForTimeout(250);
    const done = await page.evaluate((run) => {
      const b = window.__bench;
      if (run && b.runEnded === null) return false;
      return performance.now() - Math.max(b.lastAny ?? 0, b.runEnded ?? 0) > 1000;
    }, run);
    if (done) return;
  }
  throw new Error('the page did not settle');
}

// The renderer main thread's tasks above 8 ms (VQ_TASK_MS) in a trace,
// longest first, each with the script functions the sampling profiler saw
// most in it (own time).
const TASK_MS = Number(process.env.VQ_TASK_MS ?? 8);
function longTasks(trace) {
  const events = afterProfilerStart(trace.traceEvents ?? trace);
  const main = new Set(
    events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`),
  );
  const onMain = events.filter((e) => e.ph === 'X' && main.has(`${e.pid}:${e.tid}`));
  const tasks = onMain.filter((e) => e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask').filter((e) => e.dur > TASK_MS * 1000);
  // Profiler samples: [time, function] from the profile's chunks.
  const names = new Map();
  const samples = [];
  const starts = new Map();
  for (const e of events) {
    if (e.name === 'Profile') starts.set(e.id, e.args?.data?.startTime ?? e.ts);
    if (e.name !== 'ProfileChunk') continue;
    const d = e.args?.data ?? {};
    for (const n of d.cpuProfile?.nodes ?? []) {
      const f = n.callFrame ?? {};
      names.set(`${e.id}:${n.id}`, f.functionName || (f.url ? '(anonymous)' : `(${f.codeType ?? 'native'})`));
    }
    let t = starts.get(e.id) ?? e.ts;
    const ids = d.cpuProfile?.samples ?? [];
    const deltas = d.timeDeltas ?? [];
    for (let i = 0; i < ids.length; i++) {
      t += deltas[i] ?? 0;
      samples.push([t, `${e.id}:${ids[i]}`]);
      starts.set(e.id, t);
    }
  }
  return tasks
    .map((t) => {
      const count = new Map();
      for (const [ts, id] of samples) {
        if (ts < t.ts || ts > t.ts + t.dur) continue;
        const name = names.get(id) ?? '?';
        count.set(name, (count.get(name) ?? 0) + 1);
      }
      const total = [...count.values()].reduce((a, b) => a + b, 0);
      const top = [...count].sort((a, b) => b[1] - a[1]).slice(0, 4);
      const what = top.map(([n, c]) => `${n} ${Math.round((100 * c) / total)}%`).join(', ') || '(no samples)';
      return { ms: t.dur / 1000, what };
    })
    .sort((a, b) => b.ms - a.ms);
}

// One change traced until the page is still again.
async function measure(page, name, change, run) {
  await page.waitForTimeout(800);
  await page.evaluate(() => {
    const b = window.__bench;
    b.firstText = b.runEnded = b.lastDraw = b.lastAny = b.lastPaths = null;
    b.readBacks = 0;
    window.__watch();
  });
  await startProfiledTrace(browser, page);
  const t0 = await page.evaluate(change);
  await still(page, run);
  const trace = JSON.parse((await browser.stopTracing()).toString('utf8'));
  const b = await page.evaluate(() => window.__bench);
  const start = run ? b.firstText : t0;
  return {
    name, tasks: longTasks(trace), readBacks: b.readBacks,
    toResult: run && start !== null && b.runEnded !== null ? b.runEnded - start : null,
    toPicture: start !== null && b.lastDraw !== null ? b.lastDraw - start : null,
    toPaths: start !== null && b.lastPaths !== null ? b.lastPaths - start : null,
  };
}

// One shape's page: the programs pasted, the three changes measured and printed.
async function runShape(shape) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(() => localStorage.setItem('gcode-simulator-last-config-v2', JSON.stringify({ mode: '2-channel' })));
  await page.goto(url);
  await page.waitForFunction(() => window.__velquorCore?.module && document.querySelectorAll('.vq-editor-column .cm-content').length === 2);
  await page.evaluate(instrument);
  const texts = [shape.make(LINES, 1), shape.make(LINES, 2)];
  await page.evaluate((texts) => {
    window.__watch();
    for (const c of [1, 2]) {
      const v = window.__editor(c);
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: texts[c - 1] }, userEvent: 'input.paste' });
    }
  }, texts);
  await still(page, true);

  const rows = [];
  // A digit added to the X word of a straight cut in the middle of K1; then
  // the same a little further on, twice, as typing goes on (the first edit
  // after a load finds no list of the one before to build in, and the box of
  // the part grows with the first edits, which paints the minimap whole).
  for (const [name, skip] of [['one-line edit, middle of K1', 0], ['next one-line edit, K1', 40], ['third one-line edit, K1', 80]]) {
    rows.push(await measure(page, name, new Function(`
      const v = window.__editor(1);
      const doc = v.state.doc;
      let n = (doc.lines >> 1) + ${skip};
      while (!doc.line(n).text.startsWith('G1 X') || doc.line(n).text.includes('[')) n++;
      const line = doc.line(n);
      const t0 = performance.now();
      v.dispatch({ changes: { from: line.from + 4, insert: '1' }, userEvent: 'input.type' });
      return t0;
    `), true));
  }
  rows.push(await measure(page, 'whole repaint (theme switch)', () => {
    const t0 = performance.now();
    document.documentElement.classList.toggle('light');
    return t0;
  }, false));
  await page.evaluate(() => document.documentElement.classList.toggle('light'));
  await still(page, false);
  rows.push(await measure(page, 'macro assignment at the top of K1', () => {
    const v = window.__editor(1);
    const line = v.state.doc.line(3);
    const t0 = performance.now();
    v.dispatch({ changes: { from: line.from, to: line.to, insert: '#1=2.6' }, userEvent: 'input.type' });
    return t0;
  }, true));

  console.log(`\n${shape.title}: lathe view after an edit, 2 x ${LINES} lines (headless Chromium; ms from the end of the quiet time, the theme switch from the switch; read-backs: slices of a painting in slices)`);
  console.log('change                                longest task  tasks>8ms  to result  to paths  to picture  longest/16ms  paths/60ms  picture/60ms  read-backs');
  for (const r of rows) {
    const longest = r.tasks[0]?.ms ?? 0;
    const f = (v) => (v === null ? '-' : v.toFixed(1));
    console.log(
      `${r.name.padEnd(38)} ${longest.toFixed(1).padStart(12)} ${String(r.tasks.length).padStart(10)} ${f(r.toResult).padStart(10)} ${f(r.toPaths).padStart(9)} ${f(r.toPicture).padStart(11)} ${(longest / 16).toFixed(2).padStart(13)} ${r.toPaths === null ? '-'.padStart(11) : (r.toPaths / 60).toFixed(2).padStart(11)} ${r.toPicture === null ? '-'.padStart(13) : (r.toPicture / 60).toFixed(2).padStart(13)} ${String(r.readBacks).padStart(11)}`,
    );
  }
  const edits = rows.filter((r) => r.name.includes('one-line'));
  for (const r of rows.filter((r) => !edits.includes(r))) {
    for (const e of edits) {
      if (r.toPicture && e.toPicture) console.log(`picture time of the ${e.name} / ${r.name}: ${(e.toPicture / r.toPicture).toFixed(3)}`);
    }
  }
  for (const r of rows) {
    console.log(`\n${shape.title}, ${r.name}: tasks above ${TASK_MS} ms`);
    for (const t of r.tasks.slice(0, 12)) console.log(`  ${t.ms.toFixed(1).padStart(7)} ms  ${t.what}`);
  }
  await page.close();
}

try {
  for (const shape of shapes) await runShape(shape);
} finally {
  await browser.close();
  server.close();
}
