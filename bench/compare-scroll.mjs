// Scrolling the compare view in headless Chromium: a loaded file of 200,000
// lines against a short K1 program (200,000 rows), the left pane scrolled by
// a page at every display frame, against the same page's idle display frames
// measured in the same run, and against a 16 ms frame budget. Needs the built
// documents (web/dist).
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
  const idle = summary(await frames(0));
  const scrolled = summary(await frames(800));
  const top = await page.$eval('.vq-diff-pane[data-side="right"]', (el) => el.scrollTop);

  console.log(`\nCompare view scrolling, ${ROWS} rows (headless Chromium, ${FRAMES} frames; load and diff ${loadMs} ms)`);
  console.log('case                 mean ms  p95 ms  p95/idle  p95/16ms');
  const row = (name, r) =>
    console.log(`${name.padEnd(20)} ${r.mean.toFixed(1).padStart(7)} ${r.p95.toFixed(1).padStart(7)} ${(r.p95 / idle.p95).toFixed(2).padStart(9)} ${(r.p95 / 16).toFixed(2).padStart(9)}`);
  row('idle (baseline)', idle);
  row('scrolling a page', scrolled);
  if (top === 0) console.log('(the right pane did not follow)');
} finally {
  await browser.close();
  server.close();
}
