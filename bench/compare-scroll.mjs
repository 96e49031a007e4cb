// Scrolling the compare view in headless Chromium: a loaded file of 200,000
// lines against a short K1 program (200,000 rows), the left pane scrolled by
// a page at every display frame, against the same page's idle display frames
// measured in the same run, and against a 16 ms frame budget. Besides the
// frame intervals it reads the renderer's own trace: the main thread's work
// per frame (scripts, style, layout, paint) while scrolling against the same
// figure for idle frames. Needs the built documents (web/dist).
//   node bench/compare-scroll.mjs [chromium]
import { chromium, serveDocuments } from './served-documents.mjs';


const ROWS = 200000;
const FRAMES = 240;

const { server, url } = await serveDocuments();

const browser = await chromium.launch({
  executablePath: process.argv[2] ?? process.env.VQ_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript((rows) => {
    localStorage.setItem('gcode-simulator-last-config-v2', JSON.stringify({ mode: '1-channel', cncDialect: 'fanuc' }));
    const lines = [];
    for (let i = 0; i < rows; i++) lines.push(`N${(i + 1) * 10} G1 X${(i % 97) + 1}.5 Z-${i % 53}.25 F0.2 (PASS ${i})`);
    const content = lines.join('\n');
    window.showOpenFilePicker = async () => [{ name: 'long.nc', getFile: async () => new File([content], 'long.nc') }];
  }, ROWS);
  await page.goto(url);
  await page.waitForSelector('.vq-workspace .vq-editor-column .cm-content');
  await page.click('button[data-action="misc"]');
  await page.click('[data-menu="misc"] [data-entry="compare"]');
  const t0 = Date.now();
  await page.click('.vq-compare-dialog [data-action="load"]');
  await page.waitForSelector('.vq-diff-pane[data-side="left"] [data-kind]', { timeout: 120000 });
  const loadMs = Date.now() - t0;

  // Frame intervals of a display-frame loop; with `step` the left pane moves by that much each frame.
  const frames = (step) =>
    page.evaluate(
      ([n, step]) =>
        new Promise((done) => {
          const pane = document.querySelector('.vq-diff-pane[data-side="left"]');
          const times = [];
          const tick = (t) => {
            times.push(t);
            if (step) pane.scrollTop += step;
            if (times.length <= n) requestAnimationFrame(tick);
            else done(times);
          };
          requestAnimationFrame(tick);
        }),
      [FRAMES, step],
    );
  const summary = (times) => {
    const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
    return { mean: gaps.reduce((a, b) => a + b, 0) / gaps.length, p95: gaps[Math.floor(gaps.length * 0.95)] };
  };
  // The renderer main thread's work over a run, per frame, by kind.
  const traced = async (step) => {
    await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] });
    const times = await frames(step);
    const trace = JSON.parse((await browser.stopTracing()).toString('utf8'));
    const events = trace.traceEvents ?? trace;
    const main = new Set(
      events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`),
    );
    // Milliseconds covered by events of these names (nested ones counted once).
    const sum = (names) => {
      const spans = events
        .filter((e) => e.ph === 'X' && names.includes(e.name) && main.has(`${e.pid}:${e.tid}`))
        .map((e) => [e.ts, e.ts + (e.dur ?? 0)])
        .sort((a, b) => a[0] - b[0]);
      let total = 0;
      let end = -Infinity;
      for (const [a, b] of spans) {
        if (b <= end) continue;
        total += b - Math.max(a, end);
        end = b;
      }
      return total / 1000;
    };
    // VQ_TRACE_NAMES=1 lists the main thread's trace events by name as well.
    if (process.env.VQ_TRACE_NAMES) {
      const by = new Map();
      for (const e of events) if (e.ph === 'X' && main.has(`${e.pid}:${e.tid}`)) by.set(e.name, (by.get(e.name) ?? 0) + (e.dur ?? 0) / 1000);
      console.log(step, [...by].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([k, v]) => `${k} ${(v / times.length).toFixed(2)}`).join('\n'));
    }
    // The trace holds just this run, so its sums shared over the frames are the work per frame.
    const n = times.length - 1;
    return {
      ...summary(times),
      work: sum(['RunTask', 'ThreadControllerImpl::RunTask']) / n,
      script: sum(['EventDispatch', 'FireAnimationFrame', 'FunctionCall']) / n,
      style: sum(['UpdateLayoutTree']) / n,
      layout: sum(['Layout']) / n,
      paint: sum(['Paint', 'PrePaint', 'Layerize', 'UpdateLayer', 'PaintImage']) / n,
    };
  };
  const idle = await traced(0);
  const scrolled = await traced(800);
  const top = await page.$eval('.vq-diff-pane[data-side="right"]', (el) => el.scrollTop);

  console.log(`\nCompare view scrolling, ${ROWS} rows (headless Chromium, ${FRAMES} frames; load and diff ${loadMs} ms)`);
  console.log('frame intervals      mean ms  p95 ms  p95/idle  p95/16ms');
  const row = (name, r) =>
    console.log(`${name.padEnd(20)} ${r.mean.toFixed(1).padStart(7)} ${r.p95.toFixed(1).padStart(7)} ${(r.p95 / idle.p95).toFixed(2).padStart(9)} ${(r.p95 / 16).toFixed(2).padStart(9)}`);
  row('idle (baseline)', idle);
  row('scrolling a page', scrolled);
  console.log('main thread per frame  work ms  script  style  layout  paint  work/idle  work/16ms');
  const work = (name, r) =>
    console.log(
      `${name.padEnd(20)} ${r.work.toFixed(2).padStart(9)} ${r.script.toFixed(2).padStart(7)} ${r.style.toFixed(2).padStart(6)} ${r.layout.toFixed(2).padStart(7)} ${r.paint.toFixed(2).padStart(6)} ${(r.work / idle.work).toFixed(2).padStart(10)} ${(r.work / 16).toFixed(2).padStart(10)}`,
    );
  work('idle (baseline)', idle);
  work('scrolling a page', scrolled);
  if (top === 0) console.log('(the right pane did not follow)');
} finally {
  await browser.close();
  server.close();
}
