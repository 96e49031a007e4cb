// Opening the optimise report in headless Chromium on two programs of
// 100,000 lines (about 2.8 MB each, 20 tools; K1 the original, K2 the
// optimised one, in optimise mode): the page's longest task from the click
// on the banner's report button until the per-tool figures are shown and
// half a second after, against the same page opening and closing the Misc
// menu (the plain page), measured in the same run. The longest task is read
// twice: from the page's PerformanceObserver (longtask entries, 50 ms and
// over only, so "none" below that) and from the renderer's trace (every
// main-thread task). Needs the built documents (web/dist).
//   node bench/optimize-report.mjs [chromium]
import { chromium, serveDocuments } from './served-documents.mjs';

const LINES = 100000;
const ROUNDS = Number(process.env.VQ_ROUNDS ?? 3);
// How long after the figures are shown late tasks still count, ms.
const AFTER_MS = 500;

// 20 tools of 5000 lines each, numbered blocks with decimals, arcs, comments
// and coolant; `feed` and `speed` tell the two versions apart.
function program(lines, feed, speed) {
  const out = ['%', 'O1000 (SHAFT 2X100K)'];
  let block = 0;
  const n = () => `N${(block += 10)}`;
  for (let i = 0; out.length < lines - 1; i++) {
    if (i % 5000 === 0) {
      const tool = String(((i / 5000) % 20) + 1).padStart(2, '0');
      out.push(`${n()} T${tool}${tool} (ROUGHING CNMG120408 R0.8)`, `${n()} G50 S3000`, `${n()} G96 S${speed} M3`, `${n()} M8`,
        `${n()} G0 X80.000 Z2.000`);
    }
    const x = (20 + (i % 40) + (i % 7) / 8).toFixed(3);
    const z = (-(i % 90) - (i % 11) / 16).toFixed(3);
    const k = i % 10;
    if (k === 3) out.push(`G2 X${x} Z${z} R15.`);
    else if (k === 7) out.push(`${n()} G1 X${x} Z${z} (PASS)`);
    else out.push(`G1 X${x} Z${z} F${feed}`);
  }
  out.push('M30');
  return out.join('\n');
}

const { server, url } = await serveDocuments();
const browser = await chromium.launch({
  executablePath: process.argv[2] ?? process.env.VQ_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});

// The longest main-thread task of a trace, ms.
function longestTraced(trace) {
  const events = trace.traceEvents ?? trace;
  const main = new Set(
    events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`),
  );
  let longest = 0;
  for (const e of events) {
    if (e.ph !== 'X' || (e.name !== 'RunTask' && e.name !== 'ThreadControllerImpl::RunTask')) continue;
    if (main.has(`${e.pid}:${e.tid}`)) longest = Math.max(longest, (e.dur ?? 0) / 1000);
  }
  return longest;
}

try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(() => {
    localStorage.setItem('gcode-simulator-last-config-v2', JSON.stringify({ mode: '1-channel', cncDialect: 'fanuc' }));
    localStorage.setItem('onboarding-optimize-mode-seen', 'true');
    const w = window;
    w.__longTasks = [];
    try {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) w.__longTasks.push(e.duration);
      }).observe({ type: 'longtask', buffered: false });
    } catch {
      // no long task timing in this browser
    }
  });
  await page.goto(url);
  await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  await page.waitForFunction(() => window.__velquorCore);

  const original = program(LINES, '0.250', 180);
  const optimized = program(LINES, '0.300', 200);
  const load = (channel, text) =>
    page.setInputFiles(`.vq-file-bar[data-channel="${channel}"] input[type="file"]`, {
      name: `${channel}.nc`, mimeType: 'text/plain', buffer: Buffer.from(text),
    });
  await load('k1', original);
  await page.click('button[data-action="misc"]');
  await page.click('[data-menu="misc"] [data-entry="optimize-mode"]');
  await page.waitForSelector('.vq-file-bar[data-channel="k2"]');
  await load('k2', optimized);

  // Both channels interpreted, no run in progress and nothing new for a while.
  const summary = () => page.evaluate(() => window.__velquorCore.call('pipelineSummary', []));
  let last = await summary();
  for (let since = Date.now(); ; ) {
    await page.waitForTimeout(200);
    const s = await summary();
    if (s.running || s.k1.generation !== last.k1.generation || s.k2.generation !== last.k2.generation || !s.k1.moveCount || !s.k2.moveCount) {
      last = s;
      since = Date.now();
    } else if (Date.now() - since > 1500) break;
  }
  // The page's own idle work after a load (copies ahead, the editors' search
  // index) done: no task of 50 ms or more for three seconds.
  await page.evaluate(() => (window.__longTasks = []));
  for (let quiet = 0, waited = 0; quiet < 3000 && waited < 60000; waited += 500) {
    await page.waitForTimeout(500);
    const seen = await page.evaluate(() => window.__longTasks.splice(0).length);
    quiet = seen ? 0 : quiet + 500;
  }

  const takeLongest = () =>
    page.evaluate(() => {
      const m = Math.max(0, ...window.__longTasks);
      window.__longTasks = [];
      return m;
    });
  // `act` in the page, then AFTER_MS; the longest task both ways and the ms
  // from the start of `act` until its `until` selector is in the document.
  async function measure(act, until) {
    await page.waitForTimeout(300);
    await takeLongest();
    await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] });
    const shownMs = await page.evaluate(
      ([act, until]) =>
        new Promise((done) => {
          const start = performance.now();
          const check = () => {
            if (!document.querySelector(until)) return false;
            done(performance.now() - start);
            return true;
          };
          const seen = new MutationObserver(() => check() && seen.disconnect());
          seen.observe(document.body, { childList: true, subtree: true });
          document.querySelector(act).click();
        }),
      [act, until],
    );
    await page.waitForTimeout(AFTER_MS);
    const traced = longestTraced(JSON.parse((await browser.stopTracing()).toString('utf8')));
    return { observed: await takeLongest(), traced, shownMs };
  }

  const rounds = [];
  for (let r = 0; r < ROUNDS; r++) {
    const plain = await measure('button[data-action="misc"]', '[data-menu="misc"]');
    await page.click('button[data-action="misc"]');
    const report = await measure('[data-banner="optimize"] [data-action="report"]', '[data-panel="optimize-report"] tr[data-tool]');
    const tools = await page.$$eval('[data-panel="optimize-report"] tr[data-tool]', (rows) => rows.length);
    await page.click('[data-panel="optimize-report"] [data-action="close"]');
    rounds.push({ plain, report, tools });
  }

  const ms = (v) => `${v.toFixed(1)} ms`;
  const observed = (v) => (v > 0 ? ms(v) : 'none over 50 ms');
  const worst = (pick) => Math.max(...rounds.map(pick));
  console.log(
    `\nOptimise report opened on 2 x ${LINES} lines (${(original.length / 1e6).toFixed(2)} and ${(optimized.length / 1e6).toFixed(2)} MB, ` +
      `${last.k1.moveCount} and ${last.k2.moveCount} moves, ${rounds[0].tools} tools; headless Chromium, ${ROUNDS} rounds)`,
  );
  for (const [i, r] of rounds.entries()) {
    console.log(
      `  round ${i + 1}: plain page (Misc menu) longest task ${observed(r.plain.observed)} observed, ${ms(r.plain.traced)} traced; ` +
        `report longest task ${observed(r.report.observed)} observed, ${ms(r.report.traced)} traced, figures shown after ${ms(r.report.shownMs)}`,
    );
  }
  const base = worst((r) => r.plain.traced);
  const longest = worst((r) => r.report.traced);
  console.log(`  plain page (baseline): longest task ${ms(base)} traced, ${observed(worst((r) => r.plain.observed))} observed`);
  console.log(
    `  opening the report: longest task ${ms(longest)} traced (${(longest / base).toFixed(2)} x baseline), ` +
      `${observed(worst((r) => r.report.observed))} observed; figures shown after ${ms(worst((r) => r.report.shownMs))} at most`,
  );
} finally {
  await browser.close();
  server.close();
}
