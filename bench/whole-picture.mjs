// A whole new picture of the lathe view on two channels of 100,000 lines
// (the generator of bench/pipeline.mjs) in headless Chromium: after a wheel
// zoom, a fit to the screen and a theme switch, the time from the change to
// the view canvas's last drawing (the page then stays still for a second)
// and the longest main-thread task meanwhile (from the renderer's trace),
// and when the layer was done (its margin beyond the view included).
// Baseline in the same run: a plain canvas of the view's size painted whole
// (a fill and a copy of another canvas) and shown, from the same kind of
// start to its next frame. Each change is measured a few times (VQ_ROUNDS,
// 5 by default); medians are printed. VQ_SHAPE=shop|across|both (shop by
// default). VQ_PROFILE=1 adds, for one more run of each change, the
// functions Chromium's sampling profiler saw most (own time) and the idle
// share until the last drawing. Needs the built documents.
//   node bench/whole-picture.mjs [chromium]
import { afterProfilerStart, chromium, serveDocuments, startProfiledTrace } from './served-documents.mjs';
import { chosenShapes } from './large-program.mjs';

const LINES = 100000;
const ROUNDS = Number(process.env.VQ_ROUNDS ?? 5);
const shapes = chosenShapes(process.env.VQ_SHAPE ?? 'shop');
// VQ_DIST: another build of the documents. VQ_DIST_BEFORE: an earlier
// build, measured right after in the same browser, with the ratios printed.
const { server, url } = await serveDocuments(process.env.VQ_DIST);
const before = process.env.VQ_DIST_BEFORE ? await serveDocuments(process.env.VQ_DIST_BEFORE) : null;
const browser = await chromium.launch({
  executablePath: process.argv[2] ?? process.env.VQ_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});

// In the page: the last drawing on the view's canvas and on any canvas, on one clock.
function instrument() {
  const w = window;
  w.__bench = { lastDraw: null, lastAny: null, core: {} };
  const b = w.__bench;
  // The core's rasterising of the paths is drawing too: no canvas is drawn on meanwhile.
  const mod = w.__velquorCore.module;
  for (const name of ['_vq_view_raster_add', '_vq_view_raster_compose']) {
    let real = mod[name];
    const wrapper = function (...a) {
      const t = performance.now();
      try {
        return real.apply(this, a);
      } finally {
        b.lastAny = performance.now();
        b.core[name] = (b.core[name] ?? 0) + b.lastAny - t;
      }
    };
    // Emscripten's export puts the wasm function in its own place on its first call.
    Object.defineProperty(mod, name, { configurable: true, get: () => wrapper, set: (f) => { real = f; } });
  }
  for (const name of ['drawImage', 'stroke', 'fill', 'fillRect', 'clearRect', 'putImageData']) {
    const f = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...a) {
      try {
        return f.apply(this, a);
      } finally {
        b.lastAny = performance.now();
        if (name === 'drawImage' && this.canvas.isConnected && this.canvas.closest('.vq-view-area')) b.lastDraw = b.lastAny;
      }
    };
  }
  w.__editor = (c) => {
    const content = document.querySelector(`.vq-editor-column[data-channel="k${c}"] .cm-content`);
    const tile = content && (content.cmTile || content.cmView);
    return tile ? tile.root?.view ?? tile.rootView?.view ?? tile.view ?? null : null;
  };
  w.__busy = () => w.__velquorCore.call('pipelineSummary', []).running;
}

// Waits until no drawing happened for a second and the pipeline is not running.
async function still(page) {
  for (let t = 0; t < 600; t++) {
    await page.waitForTimeout(250);
    const done = await page.evaluate(() => !window.__busy() && performance.now() - (window.__bench.lastAny ?? 0) > 1000);
    if (done) return;
  }
  throw new Error('the page did not settle');
}

// The longest task on the renderer's main thread in a trace, in ms.
function longestTask(trace) {
  const events = afterProfilerStart(trace.traceEvents ?? trace);
  const main = new Set(
    events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`),
  );
  let longest = 0;
  for (const e of events) {
    if (e.ph !== 'X' || !main.has(`${e.pid}:${e.tid}`)) continue;
    if (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask') longest = Math.max(longest, e.dur / 1000);
  }
  return longest;
}

// One change, traced until the page is still again: ms to the last drawing and the longest task.
async function measure(page, change) {
  await page.evaluate(() => {
    window.__bench.lastDraw = window.__bench.lastAny = null;
  });
  await startProfiledTrace(browser, page);
  const t0 = await change();
  await still(page);
  const trace = JSON.parse((await browser.stopTracing()).toString('utf8'));
  const b = await page.evaluate(() => window.__bench);
  return { picture: b.lastDraw === null ? null : b.lastDraw - t0, layer: b.lastAny === null ? null : b.lastAny - t0, longest: longestTask(trace) };
}

// The baseline: a plain canvas of the view's size filled, a copy of another laid on and shown.
async function plainCanvas(page) {
  return page.evaluate(
    () =>
      new Promise((done) => {
        const view = document.querySelector('.vq-view-area canvas');
        const make = () => {
          const c = document.createElement('canvas');
          c.width = view.width;
          c.height = view.height;
          return c;
        };
        const shown = make();
        shown.style.cssText = 'position:fixed;left:0;top:0;opacity:0.01;pointer-events:none';
        document.body.appendChild(shown);
        const source = make();
        const s = source.getContext('2d');
        s.fillStyle = '#345';
        s.fillRect(0, 0, source.width, source.height);
        const ctx = shown.getContext('2d', { alpha: false });
        const t0 = performance.now();
        requestAnimationFrame(() => {
          ctx.fillStyle = '#111';
          ctx.fillRect(0, 0, shown.width, shown.height);
          ctx.drawImage(source, 0, 0);
          const t1 = performance.now();
          requestAnimationFrame(() => {
            shown.remove();
            done({ picture: t1 - t0, frame: performance.now() - t0 });
          });
        });
      }),
  );
}

// One more run of `change` under the CPU profiler: the functions with the most own time until the last drawing.
async function profiled(page, change) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await page.evaluate(() => {
    window.__bench.lastDraw = window.__bench.lastAny = null;
    window.__bench.core = {};
  });
  await cdp.send('Profiler.start');
  const t0 = await change();
  await still(page);
  const { profile } = await cdp.send('Profiler.stop');
  const b = await page.evaluate(() => window.__bench);
  await cdp.detach();
  console.log('core calls (ms):', JSON.stringify(b.core));
  // Profile times are microseconds on the same clock as performance.now() plus an offset: found from the first sample.
  const names = new Map(profile.nodes.map((n) => [n.id, n.callFrame.functionName || `(${n.callFrame.url ? 'anonymous' : 'native'})`]));
  const own = new Map();
  let t = profile.startTime;
  const end = profile.startTime + (b.lastDraw - t0 + 50) * 1000;
  let total = 0;
  for (let i = 0; i < profile.samples.length; i++) {
    t += profile.timeDeltas[i];
    if (t > end) break;
    const name = names.get(profile.samples[i]);
    own.set(name, (own.get(name) ?? 0) + profile.timeDeltas[i] / 1000);
    total += profile.timeDeltas[i] / 1000;
  }
  return { total, top: [...own].sort((a, b) => b[1] - a[1]).slice(0, 14) };
}

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[s.length >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function runShape(shape, url, build) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(() => localStorage.setItem('gcode-simulator-last-config-v2', JSON.stringify({ mode: '2-channel' })));
  await page.goto(url);
  await page.waitForFunction(() => window.__velquorCore?.module && document.querySelectorAll('.vq-editor-column .cm-content').length === 2);
  await page.evaluate(instrument);
  const texts = [shape.make(LINES, 1), shape.make(LINES, 2)];
  await page.evaluate((texts) => {
    for (const c of [1, 2]) {
      const v = window.__editor(c);
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: texts[c - 1] }, userEvent: 'input.paste' });
    }
  }, texts);
  await page.waitForTimeout(1000);
  await still(page);
  const canvas = await page.locator('.vq-view-area canvas').first().boundingBox();
  const cx = canvas.x + canvas.width / 2;
  const cy = canvas.y + canvas.height / 2;
  await page.mouse.move(cx, cy);
  const now = () => page.evaluate(() => performance.now());
  const changes = {
    // One wheel step in, then (the next round) out: the time counts from the step.
    'wheel zoom': async (round) => {
      const t0 = await now();
      await page.mouse.wheel(0, round % 2 ? 120 : -120);
      return t0;
    },
    // A fit to the screen after a wheel step (the step's own picture first).
    'fit to screen': async () => {
      await page.mouse.wheel(0, -120);
      await still(page);
      return page.evaluate(() => {
        const t0 = performance.now();
        document.querySelector('[data-fit="screen"]').click();
        return t0;
      });
    },
    'theme switch': () =>
      page.evaluate(() => {
        const t0 = performance.now();
        document.documentElement.classList.toggle('light');
        return t0;
      }),
  };
  const rows = [];
  const medians = {};
  for (const [name, change] of Object.entries(changes)) {
    const runs = [];
    for (let r = 0; r < ROUNDS; r++) runs.push(await measure(page, () => change(r)));
    rows.push({ name, runs });
  }
  const plain = [];
  for (let r = 0; r < ROUNDS; r++) plain.push(await plainCanvas(page));
  const base = median(plain.map((p) => p.frame));
  const size = await page.evaluate(() => {
    const c = document.querySelector('.vq-view-area canvas');
    return `${c.width} x ${c.height}`;
  });
  console.log(`\n${shape.title}, ${build}: a whole new picture of the lathe view, 2 x ${LINES} lines, view canvas ${size} (headless Chromium; ms from the change, median of ${ROUNDS})`);
  console.log(`baseline: a plain canvas of the same size painted whole and shown ${base.toFixed(1)} ms (painted ${median(plain.map((p) => p.picture)).toFixed(1)} ms)`);
  // "layer done": the last drawing on any canvas or in the core's raster,
  // the margin beyond the view (filled after the view's part) included.
  console.log('change            to last pixel  /baseline  longest task  worst longest  layer done   all to last pixel');
  for (const { name, runs } of rows) {
    const pics = runs.map((r) => r.picture ?? NaN);
    const longest = runs.map((r) => r.longest);
    const m = median(pics);
    const done = median(runs.map((r) => r.layer ?? NaN));
    medians[name] = [m, done];
    console.log(
      `${name.padEnd(17)} ${m.toFixed(1).padStart(13)} ${(m / base).toFixed(2).padStart(10)} ${median(longest).toFixed(1).padStart(13)} ${Math.max(...longest).toFixed(1).padStart(14)} ${done.toFixed(0).padStart(11)}   ${pics.map((v) => v.toFixed(0)).join(' ')}`,
    );
  }
  if (process.env.VQ_PROFILE) {
    for (const [name, change] of Object.entries(changes)) {
      const { total, top } = await profiled(page, () => change(ROUNDS));
      console.log(`\n${name}: own time by function over ${total.toFixed(0)} ms`);
      for (const [f, ms] of top) console.log(`  ${ms.toFixed(1).padStart(8)} ms  ${f}`);
    }
  }
  await page.close();
  return medians;
}

try {
  for (const shape of shapes) {
    const now = await runShape(shape, url, 'this build');
    if (!before) continue;
    const then = await runShape(shape, before.url, 'the earlier build');
    console.log('change            to last pixel this / earlier   layer done this / earlier');
    for (const name of Object.keys(now)) {
      console.log(`${name.padEnd(17)} ${(now[name][0] / then[name][0]).toFixed(2).padStart(27)} ${(now[name][1] / then[name][1]).toFixed(2).padStart(26)}`);
    }
  }
} finally {
  await browser.close();
  server.close();
  before?.server.close();
}
