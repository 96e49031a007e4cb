// The page's long tasks on a long program, in headless Chromium against the
// served build, read from the renderer's own trace: a file of 100,000 lines
// dropped onto the editor (with LF and with CR LF line ends), optimise mode
// entered with that program in K1, and the switch to two channels with it.
// For each: the longest main-thread task, the count of tasks over 16 ms and
// over 50 ms, the count of the page's own long-task entries (over 50 ms), and
// when the page's work ended (the end of its last task of 3 ms or more after
// the action). Against the same figures of the same page standing still for
// as long, with the same polling, in the same run. Needs the built documents
// (web/dist; `npx vite build --minify false` for readable function names).
//   [VQ_DIST=<folder>] node bench/long-tasks.mjs [chromium]
// VQ_ROUNDS=n rounds (3 by default); VQ_PROFILE=1 adds the CPU profiler and
// prints the functions of each task over 16 ms (the profiler slows the page:
// its figures are for finding the work, not for comparing).
import { afterProfilerStart, chromium, serveDocuments, startProfiledTrace } from './served-documents.mjs';
import { shopProgram } from './large-program.mjs';
import { mainTasks, topFunctions } from './trace-tasks.mjs';

const LINES = 100000;
const ROUNDS = Number(process.env.VQ_ROUNDS ?? 3);
const PROFILE = process.env.VQ_PROFILE === '1';
const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const ONE_CHANNEL = JSON.stringify({ mode: '1-channel', cncDialect: 'fanuc' });
const MARK = 'vq-long-tasks-action';
const CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline'];

// VQ_DIST=<folder>: other built documents (a build from before a change, to compare under the same load).
const { server, url } = await serveDocuments(process.env.VQ_DIST);
const browser = await chromium.launch({
  executablePath: process.argv[2] ?? process.env.VQ_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});
const lf = shopProgram(LINES, 1);
const crlf = lf.replace(/\n/g, '\r\n');

async function openWorkspace() {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.addInitScript(([k, v]) => {
    localStorage.setItem(k, v);
    localStorage.setItem('onboarding-optimize-mode-seen', 'true');
    window.__vqLongTasks = [];
    try {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__vqLongTasks.push({ start: e.startTime, dur: e.duration });
      }).observe({ type: 'longtask', buffered: true });
    } catch {
      // no long-task entries in this browser
    }
  }, [CONFIG_KEY, ONE_CHANNEL]);
  await page.goto(url);
  await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  await page.waitForFunction(() => window.__velquorCore?.module);
  return { page, errors };
}

const summary = (page) =>
  page.evaluate(() => {
    const s = window.__velquorCore.call('pipelineSummary', []);
    return { running: s.running, g: `${s.k1?.generation}:${s.k2?.generation}` };
  });
// No run in progress and the summary unchanged for `quietMs` (and other than `from`, when given).
async function settled(page, quietMs = 1500, from) {
  let last = await summary(page);
  let since = Date.now();
  for (;;) {
    await page.waitForTimeout(100);
    const s = await summary(page);
    if (s.running || s.g !== last.g) {
      last = s;
      since = Date.now();
    } else if (Date.now() - since > quietMs && s.g !== from?.g) return;
  }
}

// `action` under the trace, then the wait until the page is still; the figures of its tasks.
async function measure(page, action, changes = false) {
  await page.waitForTimeout(300);
  const before = changes ? await summary(page) : undefined;
  if (PROFILE) await startProfiledTrace(browser, page);
  else await browser.startTracing(page, { categories: CATEGORIES });
  const t0 = await page.evaluate((mark) => {
    console.timeStamp(mark);
    return performance.now();
  }, MARK);
  await action();
  await settled(page, 1500, before);
  const buf = await browser.stopTracing();
  const trace = JSON.parse(buf.toString('utf8'));
  const events = PROFILE ? afterProfilerStart(trace.traceEvents ?? trace) : trace.traceEvents ?? trace;
  // The action's own mark is the last one (a few actions set it again just before their step).
  const mark = events.filter((e) => e.name === 'TimeStamp' && e.args?.data?.message === MARK).sort((a, b) => b.ts - a.ts)[0];
  const tasks = mainTasks(events, mark?.ts ?? 0);
  const observed = await page.evaluate((t0) => window.__vqLongTasks.filter((e) => e.start >= t0), t0);
  const busy = tasks.filter((t) => t.dur >= 3);
  const end = busy.length ? (busy[busy.length - 1].ts - (mark?.ts ?? 0)) / 1000 + busy[busy.length - 1].dur : 0;
  const long = tasks.filter((t) => t.dur > 16);
  if (PROFILE) topFunctions(events, long);
  return {
    longest: Math.max(0, ...tasks.map((t) => t.dur)),
    over16: long.length,
    over50: tasks.filter((t) => t.dur > 50).length,
    observed: observed.length,
    end,
    long,
  };
}

const dropInto = (page) =>
  async () => {
    await page.evaluate(() => {
      const root = document.querySelector('.vq-workspace');
      const r = root.getBoundingClientRect();
      const clientX = r.left + r.width * 0.3;
      const clientY = r.top + r.height / 2;
      const dt = new DataTransfer();
      dt.items.add(window.__vqFile);
      const at = document.elementFromPoint(clientX, clientY) ?? root;
      for (const type of ['dragenter', 'dragover', 'drop']) {
        at.dispatchEvent(new DragEvent(type, { dataTransfer: dt, clientX, clientY, bubbles: true, cancelable: true }));
      }
    });
  };
// The file is made in the page before the trace: only its drop is measured.
async function withFile(page, text) {
  await page.evaluate((text) => {
    window.__vqFile = new File([text], 'long.nc', { type: 'text/plain' });
  }, text);
}
async function miscEntry(page, id) {
  await page.click('button[data-action="misc"]');
  await page.click(`[data-menu="misc"] [data-entry="${id}"]`);
}

// VQ_CASES=drop,optimise,two: only these cases.
const only = process.env.VQ_CASES?.split(',');
const want = (key) => !only || only.includes(key);
const cases = {
  'page standing still': [],
  'drop, LF': [],
  'drop, CR LF': [],
  'enter optimise mode': [],
  'switch to two channels': [],
};
const errors = [];
for (let round = 0; round < ROUNDS; round++) {
  // Each drop in a page of its own (a text the channel holds already changes nothing).
  for (const [name, text] of [['drop, CR LF', crlf], ['drop, LF', lf]]) {
    if (!want('drop') && (text === crlf || !want('optimise'))) continue;
    const { page, errors: e } = await openWorkspace();
    await settled(page, 500);
    if (text === lf) cases['page standing still'].push(await measure(page, () => page.waitForTimeout(2000)));
    await withFile(page, text);
    cases[name].push(await measure(page, dropInto(page), true));
    if (text === lf && want('optimise')) {
      cases['enter optimise mode'].push(
        await measure(page, async () => {
          await page.click('button[data-action="misc"]');
          await page.evaluate((mark) => console.timeStamp(mark), MARK);
          await page.click('[data-menu="misc"] [data-entry="optimize-mode"]');
          await page.waitForSelector('[data-banner="optimize"]');
        }),
      );
    }
    errors.push(...e);
    await page.context().close();
  }
  // Two channels in a page of its own.
  if (want('two')) {
    const { page, errors: e } = await openWorkspace();
    await settled(page, 500);
    await withFile(page, lf);
    const before = await summary(page);
    await dropInto(page)();
    await settled(page, 1500, before);
    await miscEntry(page, 'machine-config');
    await page.click('[data-panel="machine-config"] [data-radio="mode:2-channel"] input');
    cases['switch to two channels'].push(
      await measure(page, async () => {
        await page.click('[data-panel="machine-config"] [data-action="confirm"]');
        await page.waitForSelector('.vq-editor-column[data-channel="k2"] .cm-content');
      }),
    );
    errors.push(...e);
    await page.context().close();
  }
}

const med = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const range = (xs) => `${Math.min(...xs).toFixed(0)}-${Math.max(...xs).toFixed(0)}`;
console.log(`\nMain-thread tasks, ${LINES} lines (headless Chromium, ${ROUNDS} rounds${PROFILE ? ', CPU profiler on' : ''}; median, [range])`);
const header = ['case', 'longest ms', '>16 ms', '>50 ms', 'long-task entries', 'work ends ms', '/still longest'];
const base = med(cases['page standing still'].map((r) => r.longest));
const rows = Object.entries(cases).filter(([, runs]) => runs.length > 0).map(([name, runs]) => [
  name,
  `${med(runs.map((r) => r.longest)).toFixed(1)} [${range(runs.map((r) => r.longest))}]`,
  `${med(runs.map((r) => r.over16))} [${range(runs.map((r) => r.over16))}]`,
  `${med(runs.map((r) => r.over50))}`,
  `${med(runs.map((r) => r.observed))}`,
  `${med(runs.map((r) => r.end)).toFixed(0)} [${range(runs.map((r) => r.end))}]`,
  (med(runs.map((r) => r.longest)) / base).toFixed(1),
]);
const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
const fmt = (cells) => cells.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  ');
console.log(fmt(header));
for (const r of rows) console.log(fmt(r));
if (PROFILE) {
  for (const [name, runs] of Object.entries(cases)) {
    if (runs.length === 0) continue;
    console.log(`\n${name}, round 1: tasks over 16 ms, in order`);
    for (const t of runs[0].long) {
      console.log(`  ${t.dur.toFixed(1).padStart(6)} ms  ${t.top.map(([f, ms]) => `${f} ${ms.toFixed(1)}`).join(' | ')}`);
    }
  }
}
if (errors.length) console.log(`\npage errors: ${errors.join(' / ')}`);
await browser.close();
server.close();
