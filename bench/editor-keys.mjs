// Typing into a two-channel program of 2 x 100,000 lines in headless
// Chromium, read from the renderer's own trace: after one edit and its run,
// the main thread's tasks of more than 8 ms while keys are typed into the
// middle of K1 (a key every 100 ms, so no quiet time passes) and after the
// last key (the quiet time, the text handed to the core, the sliced run, the
// new drawing), each with
// what it ran and the functions that took its time. Given several builds of
// the documents (the first the baseline), each is measured in the same run
// and its longest tasks are printed against the baseline's. Each for a shop
// program and for every move across the part (VQ_SHAPE=shop|across|both
// picks them, both by default).
//   node bench/editor-keys.mjs [documents-folder ...]   (default web/dist)
// A build without minifying (vite build --minify false) names the functions.
import { writeFileSync } from 'node:fs';
import { afterProfilerStart, chromium, serveDocuments, startProfiledTrace } from './served-documents.mjs';
import { chosenShapes } from './large-program.mjs';

const LINES = 100000;
const KEYS = 'G1 X11 Z-33';
const folders = process.argv.slice(2);
const shapes = chosenShapes();
let traced = 0; // VQ_TRACE_OUT=<prefix> also writes each trace to <prefix>-<n>.json


// In the page: the editor view of a channel's column.
const pageHelpers = () => {
  window.__editorView = (c) => {
    const content = document.querySelector(`.vq-editor-column[data-channel="k${c}"] .cm-content`);
    const tile = content && (content.cmTile || content.cmView);
    return tile ? (tile.root?.view ?? tile.rootView?.view ?? tile.view ?? null) : null;
  };
  // The last canvas drawing call, to wait for a finished picture.
  window.__lastDraw = 0;
  const ctx = CanvasRenderingContext2D.prototype;
  for (const name of ['stroke', 'fill', 'drawImage', 'putImageData', 'fillRect']) {
    const f = ctx[name];
    ctx[name] = function (...a) {
      window.__lastDraw = performance.now();
      return f.apply(this, a);
    };
  }
};

async function settled(page) {
  await page.waitForFunction(
    () => {
      const w = window;
      const s = w.__velquorCore.call('pipelineSummary', []);
      const key = `${s.running}:${s.k1.generation}:${s.k2.generation}`;
      const now = performance.now();
      if (w.__lastKey !== key) {
        w.__lastKey = key;
        w.__since = now;
      }
      return !s.running && s.k1.moveCount > 0 && s.k2.moveCount > 0 && now - Math.max(w.__since, w.__lastDraw) > 1500;
    },
    null,
    { timeout: 300000, polling: 100 },
  );
}

// Main-thread tasks above `floor` ms of a trace, with the events they ran and
// their heaviest functions by self time (from the trace's CPU samples).
function longTasks(events, floor) {
  const main = new Set(
    events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`),
  );
  const onMain = (e) => main.has(`${e.pid}:${e.tid}`);
  const tasks = events
    .filter((e) => e.ph === 'X' && onMain(e) && (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask'))
    .filter((e) => (e.dur ?? 0) / 1000 > floor)
    .sort((a, b) => a.ts - b.ts);
  // Samples: node id and time, from the profile chunks of the main thread.
  const nodes = new Map();
  const samples = [];
  let t = null;
  const pids = new Set([...main].map((k) => k.split(':')[0]));
  for (const e of events) {
    if (!pids.has(String(e.pid))) continue;
    if (e.name === 'Profile') t = e.args?.data?.startTime ?? t;
    if (e.name !== 'ProfileChunk') continue;
    const p = e.args?.data?.cpuProfile;
    for (const n of p?.nodes ?? []) nodes.set(n.id, n);
    const deltas = e.args?.data?.timeDeltas ?? [];
    (p?.samples ?? []).forEach((id, i) => {
      t = (t ?? 0) + (deltas[i] ?? 0);
      samples.push([t, id]);
    });
  }
  samples.sort((a, b) => a[0] - b[0]);
  const named = (id) => {
    const f = nodes.get(id)?.callFrame;
    if (!f) return '?';
    const file = (f.url ?? '').split('/').pop();
    return `${f.functionName || '(anonymous)'}${file ? ` ${file}:${(f.lineNumber ?? 0) + 1}` : ''}`;
  };
  const inside = (task, name) =>
    events.filter((e) => e.ph === 'X' && onMain(e) && e.name === name && e.ts >= task.ts && e.ts < task.ts + task.dur);
  return tasks.map((task) => {
    const self = new Map();
    let lo = 0;
    let hi = samples.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (samples[mid][0] < task.ts) lo = mid + 1;
      else hi = mid;
    }
    for (let i = lo; i < samples.length && samples[i][0] < task.ts + task.dur; i++) {
      const k = named(samples[i][1]);
      self.set(k, (self.get(k) ?? 0) + 1);
    }
    const total = [...self.values()].reduce((a, b) => a + b, 0) || 1;
    // Rendering work inside the task, by kind.
    const render = ['UpdateLayoutTree', 'Layout', 'PrePaint', 'Paint', 'Layerize', 'HitTest']
      .map((name) => [name, inside(task, name).reduce((a, e) => a + (e.dur ?? 0), 0) / 1000])
      .filter(([, ms]) => ms >= 1)
      .map(([name, ms]) => `${name} ${ms.toFixed(1)}`);
    const kinds = [
      ...inside(task, 'EventDispatch').map((e) => e.args?.data?.type),
      ...inside(task, 'TimerFire').map(() => 'timer'),
      ...inside(task, 'FireAnimationFrame').map(() => 'frame'),
      ...inside(task, 'MajorGC').map(() => 'major GC'),
      ...inside(task, 'MinorGC').map(() => 'minor GC'),
    ];
    return {
      ts: task.ts,
      ms: task.dur / 1000,
      kinds: [...new Set(kinds.filter(Boolean)), ...render].join(','),
      top: [...self]
        .sort((a, b) => b[1] - a[1])
        .slice(0, 5)
        .map(([k, n]) => `${((n / total) * 100).toFixed(0)}% ${k}`),
    };
  });
}

async function measure(browser, url, shape) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(() => {
    localStorage.setItem('gcode-simulator-last-config-v2', JSON.stringify({ mode: '2-channel', cncDialect: 'fanuc' }));
  });
  await page.addInitScript(pageHelpers);
  await page.goto(url);
  await page.waitForFunction(() => window.__editorView(1) && window.__editorView(2) && window.__velquorCore, null, { timeout: 60000 });
  await page.evaluate(
    ([a, b]) => {
      for (const [c, text] of [[1, a], [2, b]]) {
        const v = window.__editorView(c);
        v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: text }, userEvent: 'input.paste' });
      }
    },
    [shape.make(LINES, 1), shape.make(LINES, 2)],
  );
  await settled(page);
  // The caret at the end of a line in the middle of K1.
  await page.evaluate(() => {
    const v = window.__editorView(1);
    const line = v.state.doc.line(v.state.doc.lines >> 1);
    v.focus();
    v.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
  });
  await page.waitForTimeout(1500);
  // One edit and its run before the measured one, so the page and the core
  // have handed over and run an edited text once (their memory in use).
  await page.keyboard.type(' ', { delay: 100 });
  await settled(page);
  await page.waitForTimeout(1500);
  // The time inside the core's text hand-in and the run's begin, per call.
  await page.evaluate(() => {
    const mod = window.__velquorCore.module;
    window.__coreTimes = { text: [], begin: [] };
    for (const name of ['_vq_pipeline_set_text', '_vq_pipeline_splice_text']) {
      const f = mod[name];
      if (typeof f !== 'function') continue;
      mod[name] = (...a) => {
        const t = performance.now();
        try {
          return f(...a);
        } finally {
          window.__coreTimes.text.push(performance.now() - t);
        }
      };
    }
    const call = mod._vq_call;
    mod._vq_call = (namePtr, argsPtr) => {
      const t = performance.now();
      try {
        return call(namePtr, argsPtr);
      } finally {
        if (mod.UTF8ToString(namePtr) === 'beginPipeline') window.__coreTimes.begin.push(performance.now() - t);
      }
    };
  });
  const cdp = await page.context().newCDPSession(page);
  await startProfiledTrace(browser, page);
  const start = await page.evaluate(() => performance.timeOrigin + performance.now());
  await page.keyboard.press('Enter');
  await page.keyboard.type(KEYS, { delay: 100 });
  const lastKey = await page.evaluate(() => performance.timeOrigin + performance.now());
  await page.waitForTimeout(3000);
  const trace = JSON.parse((await browser.stopTracing()).toString('utf8'));
  await cdp.detach();
  if (process.env.VQ_TRACE_OUT) writeFileSync(`${process.env.VQ_TRACE_OUT}-${++traced}.json`, JSON.stringify(trace));
  const events = afterProfilerStart(trace.traceEvents ?? trace);
  const tasks = longTasks(events, 8);
  // Trace time of the first key: the first keydown dispatch.
  const firstKey = events.find((e) => e.name === 'EventDispatch' && e.args?.data?.type === 'keydown');
  const t0 = firstKey?.ts ?? tasks[0]?.ts ?? 0;
  const typingEnd = t0 + (lastKey - start) * 1000;
  const typed = await page.evaluate(() => {
    const v = window.__editorView(1);
    return v.state.doc.lineAt(v.state.selection.main.head).text;
  });
  const coreTimes = await page.evaluate(() => window.__coreTimes);
  await page.close();
  return {
    coreTimes,
    typing: tasks.filter((t) => t.ts <= typingEnd),
    after: tasks.filter((t) => t.ts > typingEnd),
    typed,
  };
}

const { server, url } = await serveDocuments();
const servers = [server];
const browser = await chromium.launch({
  executablePath: process.env.VQ_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});
try {
  const builds = folders.length ? folders : [null];
  const urls = [];
  for (const folder of builds) {
    if (!folder) {
      urls.push(url);
      continue;
    }
    const s = await serveDocuments(folder);
    servers.push(s.server);
    urls.push(s.url);
  }
  for (const shape of shapes) {
    const results = [];
    for (const [i, folder] of builds.entries()) {
      const r = await measure(browser, urls[i], shape);
      results.push(r);
      console.log(`\n${shape.title}, ${folder ?? 'web/dist'}: tasks above 8 ms (typed line "${r.typed}")`);
      for (const [phase, list] of [['while typing', r.typing], ['after the last key', r.after]]) {
        console.log(`  ${phase}: ${list.length} tasks`);
        for (const t of list) console.log(`    ${t.ms.toFixed(1).padStart(7)} ms  [${t.kinds}]  ${t.top.join(' | ')}`);
      }
    }
    // Per kind of task: the keys' own tasks, the other tasks while typing
    // (the text reaching the workspace, its render, painting), the task that
    // hands the text to the core after the quiet time (found by its functions:
    // needs a build without minifying), and every task after the last key.
    const handOver = (t) => t.top.some((f) => /sendText|commonEnds|withUtf8|encodeInto/.test(f));
    const kinds = (r) => ({
      keys: r.typing.filter((t) => t.kinds.includes('keydown')).map((t) => t.ms),
      'typing, other': r.typing.filter((t) => !t.kinds.includes('keydown')).map((t) => t.ms),
      'hand-over': r.after.filter(handOver).map((t) => t.ms),
      'after the keys': r.after.map((t) => t.ms),
    });
    const median = (l) => (l.length ? [...l].sort((a, b) => a - b)[l.length >> 1] : 0);
    const max = (l) => Math.max(0, ...l);
    console.log(`\n${shape.title}: main-thread tasks above 8 ms, 2 x ${LINES} lines: count, median and longest ms, longest against the first build's and 16 ms`);
    const base = kinds(results[0]);
    results.forEach((r, i) => {
      console.log(builds[i] ?? 'web/dist');
      const sum = (l) => l.reduce((a, b) => a + b, 0);
      console.log(
        `  in the core: text hand-in ${sum(r.coreTimes.text).toFixed(1)} ms (${r.coreTimes.text.length} calls), run begun ${sum(r.coreTimes.begin).toFixed(1)} ms (${r.coreTimes.begin.length} calls)`,
      );
      for (const [name, list] of Object.entries(kinds(r))) {
        const m = max(list);
        console.log(
          `  ${name.padEnd(16)} ${String(list.length).padStart(4)} ${median(list).toFixed(1).padStart(8)} ${m.toFixed(1).padStart(8)} ${(m / (max(base[name]) || 1)).toFixed(2).padStart(6)} ${(m / 16).toFixed(2).padStart(6)}`,
        );
      }
    });
  }
} finally {
  await browser.close();
  for (const s of servers) s.close();
}
