// The page's main-thread tasks while the pipeline of a 100,000-line program
// runs in slices in headless Chromium, read from the renderer's own trace:
// after a first load, after an edit that adds a line with a '#' (the macro
// passes read the whole text) and after a one-line edit. Lists every task
// above 8 ms with the garbage collection inside it and its top functions, and
// prints the longest task against the 16 ms frame. Needs the built documents
// (web/dist, or the folder given). Each for a shop program and for every
// move across the part, in a page of its own (VQ_SHAPE=shop|across|both picks
// them, both by default).
//   node bench/pipeline-trace.mjs [dist folder] [chromium]
import { chromium, serveDocuments } from './served-documents.mjs';
import { chosenShapes } from './large-program.mjs';

const LINES = 100000;

function program(lines) {
  const out = ['%', 'O1001', '#1=2.5', 'T0101', 'G0 X80 Z5', 'G97 S1200'];
  for (let i = 0; out.length < lines; i++) {
    const x = 20 + ((i * 7) % 40);
    const z = -((i * 13) % 90);
    const k = i % 10;
    if (k === 0) out.push(`G0 X${x + 10} Z2`);
    else if (k === 3) out.push(`G2 X${x} Z${z} R15`);
    else if (k === 5) out.push(`G1 X[#1*2+${x}] F0.15`);
    else out.push(`G1 X${x} Z${z} F0.2`);
    if (i % 1000 === 999) out.push(`M${100 + (Math.floor(i / 1000) % 100)}`);
  }
  out.push('M30');
  return out.join('\n');
}
// This benchmark's own program stands for every move across the part.
const shapes = chosenShapes().map((shape) => ({ ...shape, text: shape.key === 'across' ? program(LINES) : shape.make(LINES, 1) }));

const { server, url } = await serveDocuments(process.argv[2]);
const browser = await chromium.launch({
  executablePath: process.argv[3] ?? process.env.VQ_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});
try {
  for (const shape of shapes) {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await page.addInitScript(() => {
      localStorage.setItem('gcode-simulator-last-config-v2', JSON.stringify({ mode: '1-channel', cncDialect: 'fanuc' }));
    });
    await page.goto(url);
    await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
    await page.waitForFunction(() => window.__velquorCore);
    const generation = () => page.evaluate(() => window.__velquorCore.call('pipelineSummary', []));
    // The run for the last text has ended and stayed so past the quiet time.
    const settled = async (after) => {
      let last = await generation();
      let since = Date.now();
      for (;;) {
        await page.waitForTimeout(100);
        const s = await generation();
        if (s.running || s.k1.generation !== last.k1.generation) {
          last = s;
          since = Date.now();
        } else if (s.k1.generation > after && Date.now() - since > 800) return s.k1.generation;
      }
    };
    const traced = async (title, act) => {
      const before = (await generation()).k1.generation;
      await browser.startTracing(page, {
        categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'disabled-by-default-v8.gc'],
      });
      await act();
      await settled(before);
      const trace = JSON.parse((await browser.stopTracing()).toString('utf8'));
      const events = trace.traceEvents ?? trace;
      const main = new Set(
        events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`),
      );
      const onMain = events.filter((e) => e.ph === 'X' && main.has(`${e.pid}:${e.tid}`));
      const tasks = onMain.filter((e) => e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask');
      const inside = (t, names) =>
        onMain.filter((e) => names.includes(e.name) && e.ts >= t.ts && e.ts < t.ts + t.dur);
      const gcNames = ['MinorGC', 'MajorGC'];
      const fnsOf = (t) => {
        const fns = new Map();
        for (const e of inside(t, ['FunctionCall', 'TimerFire', 'FireAnimationFrame', 'EventDispatch'])) {
          const name = e.args?.data?.functionName || e.args?.data?.type || e.name;
          fns.set(name, (fns.get(name) ?? 0) + e.dur / 1000);
        }
        return [...fns].sort((a, b) => b[1] - a[1]);
      };
      const gcOf = (t) => inside(t, gcNames).reduce((s, e) => s + e.dur, 0) / 1000;
      // The scheduler's slices are message events of its channel.
      const slices = tasks.filter((t) => fnsOf(t).some(([n]) => n.endsWith('onmessage')));
      const ms = (d) => (d / 1000).toFixed(1);
      const byDur = (a, b) => b.dur - a.dur;
      const long = tasks.filter((t) => t.dur > 8000).sort(byDur);
      const longSlices = slices.filter((t) => t.dur > 8000).sort(byDur);
      const sliceGc = slices.reduce((s, t) => s + gcOf(t), 0);
      console.log(`\n${shape.title}, ${title}: ${tasks.length} tasks, longest ${ms(long[0]?.dur ?? 0)} ms (${((long[0]?.dur ?? 0) / 16000).toFixed(2)} of a 16 ms frame), ${long.length} above 8 ms`);
      console.log(`  pipeline slices: ${slices.length}, longest ${ms(longSlices[0]?.dur ?? 0)} ms, ${longSlices.length} above 8 ms, garbage collection in slices ${sliceGc.toFixed(1)} ms`);
      console.log(`  longest slices: ${longSlices.slice(0, 10).map((t) => ms(t.dur)).join(', ')}`);
      if (longSlices[0]) {
        // What the renderer did in the longest slice, by trace event.
        const by = new Map();
        const t = longSlices[0];
        for (const e of onMain) if (e !== t && e.ts >= t.ts && e.ts < t.ts + t.dur) by.set(e.name, (by.get(e.name) ?? 0) + e.dur / 1000);
        console.log(`  longest slice holds: ${[...by].sort((a, b) => b[1] - a[1]).slice(0, 5).map(([n, d]) => `${n} ${d.toFixed(1)}`).join(', ')}`);
      }
      for (const t of long.slice(0, 8)) {
        const top = fnsOf(t).slice(0, 3).map(([n, d]) => `${n} ${d.toFixed(1)}`).join(', ');
        console.log(`  ${ms(t.dur).padStart(6)} ms  gc ${gcOf(t).toFixed(1).padStart(5)} ms  ${top}`);
      }
    };

    await traced('first load of 100000 lines', () =>
      page.evaluate((content) => {
        const root = document.querySelector('.vq-workspace');
        const r = root.getBoundingClientRect();
        const dt = new DataTransfer();
        dt.items.add(new File([content], 'long.nc', { type: 'text/plain' }));
        const at = document.elementFromPoint(r.left + r.width * 0.3, r.top + r.height / 2) ?? root;
        for (const type of ['dragenter', 'dragover', 'drop']) {
          at.dispatchEvent(new DragEvent(type, { dataTransfer: dt, clientX: r.left + r.width * 0.3, clientY: r.top + r.height / 2, bubbles: true, cancelable: true }));
        }
      }, shape.text),
    );
    await page.click('.vq-editor-column[data-channel="k1"] .cm-content');
    await page.keyboard.press('Control+End');
    await traced("a line with a '#' added", () => page.keyboard.type('\n#7=1.5'));
    await traced('a one-line edit', () => page.keyboard.type('\nG1 X11 Z-33 F0.1'));
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
