// Body of the async function the shell runs in its main window after each
// load (VELQUOR_TEST_EVAL), after large_program_text.js (the programs) and
// page_watch.js (the result's watch). The first load stores two-channel
// mode and reloads; the second pastes two
// generated programs of 100,000 lines into the K1 and K2 editors, waits until
// they are drawn, measures the idle page's frames, and then measures, in
// this WebKitGTK view, a one-line edit in the middle of K1 against an edit of
// the macro assignment at K1's top, whose value every later line depends on,
// so K1 is interpreted again whole through the same path. Per edit:
// - the longest gap between requestAnimationFrame callbacks and between the
//   ticks of a 1 ms setInterval heartbeat, from the edit until the new
//   picture is complete (WebKit has no long task timing),
// - the time from the end of the quiet time (the first text handed to the
//   core after the edit) to the new result (a finished run seen in the
//   core's summary) and to the completed picture (the last canvas drawing
//   call before the page stays still for a second),
// - the pipeline's slices: the core steps each task of the page ran, the
//   longest slice and step, and their sum (the core's work in this engine).
// The first load's figures are reported as well, and at the end the core's
// own pace on the same programs, every run at once (corePace). The programs
// are of the shape VQ_SHAPE names (a line the shell script puts first).
const CONFIG_KEY = 'gcode-simulator-last-config-v2';
if (!JSON.parse(localStorage.getItem(CONFIG_KEY) || '{}').mode?.startsWith('2')) {
  localStorage.setItem(CONFIG_KEY, JSON.stringify({ mode: '2-channel' }));
  location.reload();
  return 'reloading';
}
const LINES = 100000;
const shape = programShapes.find((s) => s.key === VQ_SHAPE);
if (!shape) return { error: `no program shape ${VQ_SHAPE}` };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const column = (c) => document.querySelector(`.vq-editor-column[data-channel="k${c}"]`);
const editorView = (c) => {
  const content = column(c)?.querySelector('.cm-content');
  const tile = content && (content.cmTile || content.cmView);
  return tile ? tile.root?.view ?? tile.rootView?.view ?? tile.view ?? null : null;
};
for (let i = 0; i < 300 && !(editorView(1) && editorView(2) && window.__velquorCore?.module); i++) await sleep(100);
if (!editorView(1) || !editorView(2)) return { error: 'editors not found', k2: !!column(2) };
const core = window.__velquorCore;
const mod = core.module;
if (typeof mod._vq_pipeline_step !== 'function') return { error: 'no sliced pipeline in this core' };
await sleep(1000);

// Events on one clock (performance.now): the texts handed to the core, the
// run's end, and the canvas drawing calls.
const errors = [];
const consoleError = console.error;
console.error = (...a) => { errors.push(a.map(String).join(' ').slice(0, 300)); consoleError.apply(console, a); };
let firstText = null, runEnded = null, lastDraw = null, lastPaths = null;
// Wraps the module's export `name` in `around(real, args)`. Emscripten's
// export is a stub that, on its first call, puts the wasm function in its
// place on the module: a plain replacement saw that one call and no other,
// so the property keeps the wrapper and takes what is stored as the real one.
function wrapExport(name, around) {
  let real = mod[name];
  const wrapper = function (...a) { return around((...b) => real.apply(this, b), a); };
  Object.defineProperty(mod, name, { configurable: true, get: () => wrapper, set: (f) => { real = f; } });
  return (...a) => real(...a);
}
// A text goes in whole or, once the core holds an earlier one, as its changed part.
const [setText] = ['_vq_pipeline_set_text', '_vq_pipeline_splice_text'].map((name) =>
  wrapExport(name, (real, a) => {
    if (firstText === null) firstText = performance.now();
    return real(...a);
  }),
);
// The core steps grouped by the task that ran them (a microtask ends the
// group): one group is one slice of the page's scheduler.
// Each step in which the module's memory grew: when, MB before and after.
let slices = [], inSlice = false, grown = [];
wrapExport('_vq_pipeline_step', (real, a) => {
  const t = performance.now();
  const heap = mod.HEAPU8.byteLength;
  try { return real(...a); } finally {
    const dt = performance.now() - t;
    if (!inSlice) {
      inSlice = true;
      slices.push({ at: t, steps: 0, stepMs: 0, longestStep: 0, longestBudget: 0, long: 0, end: t });
      queueMicrotask(() => { inSlice = false; });
    }
    const sl = slices[slices.length - 1];
    if (task) {
      task.pipeline = true;
      task.steps = (task.steps ?? 0) + 1;
      task.longestStep = Math.max(task.longestStep ?? 0, dt);
    }
    sl.steps++;
    sl.stepMs += dt;
    if (dt >= 8) sl.long++;
    if (dt >= sl.longestStep) {
      sl.longestStep = dt;
      sl.longestBudget = a[0];
      // The module's memory grew inside it: its MB before and after.
      sl.longestGrew = mod.HEAPU8.byteLength !== heap ? [heap / 2 ** 20, mod.HEAPU8.byteLength / 2 ** 20] : null;
    }
    sl.end = performance.now();
    if (mod.HEAPU8.byteLength !== heap) grown.push([Math.round(t - (firstText ?? t)), heap / 2 ** 20, mod.HEAPU8.byteLength / 2 ** 20]);
  }
});
function sliceFigures() {
  const after = slices.filter((s) => firstText !== null && s.at >= firstText);
  return {
    slices: after.length,
    steps: after.reduce((n, s) => n + s.steps, 0),
    longestSlice: Math.max(0, ...after.map((s) => s.end - s.at)),
    longestStep: Math.max(0, ...after.map((s) => s.longestStep)),
    // The budget of the longest step: a pass over a whole text takes its
    // time whatever the budget; a step of lines or moves follows it.
    longestStepBudget: after.reduce((b, s) => (s.longestStep >= b.ms ? { ms: s.longestStep, budget: s.longestBudget } : b), { ms: -1, budget: 0 }).budget,
    longestStepGrew: after.reduce((b, s) => (s.longestStep >= b.ms ? { ms: s.longestStep, grew: s.longestGrew } : b), { ms: -1, grew: null }).grew,
    // Steps of 8 ms or more, a frame's half.
    longSteps: after.reduce((n, s) => n + s.long, 0),
    stepMs: after.reduce((n, s) => n + s.stepMs, 0),
    firstSlice: after.length ? after[0].at - firstText : null,
  };
}
// The core's rasterising of the paths is drawing too: a long picture draws
// on a canvas only once its pixels are done.
for (const name of ['_vq_view_raster_add', '_vq_view_raster_compose']) {
  wrapExport(name, (real, a) => {
    try { return real(...a); } finally { lastDraw = performance.now(); }
  });
}
const ctx = CanvasRenderingContext2D.prototype;
for (const name of ['stroke', 'fill', 'drawImage', 'putImageData', 'fillRect']) {
  const f = ctx[name];
  ctx[name] = function (...a) {
    try { return f.apply(this, a); } finally {
      lastDraw = performance.now();
      // The path layer's pixels (the minimap's canvases are smaller).
      if (name === 'putImageData' && this.canvas.width > 400) lastPaths = lastDraw;
    }
  };
}

// The page's tasks, timed: every message, timeout and frame callback the
// page queues from now on runs inside `timed`, which notes its kind, start
// and length, and the read-backs (getImageData, the paint jobs' flush) and
// drawImage calls inside it. WebKit has no long task timing; this shows what
// holds its main thread between two frames.
let tasks = [], task = null;
function timed(kind, fn) {
  return function (...a) {
    if (task) return fn.apply(this, a);
    const t = { kind, fn, at: performance.now(), ms: 0, readMs: 0, readLongest: 0, reads: 0, drawMs: 0, drawLongest: 0, wasmMs: 0, wasmTop: null, calls: {}, exports: {} };
    task = t;
    try { return fn.apply(this, a); } finally {
      t.ms = performance.now() - t.at;
      tasks.push(t);
      // The microtasks it queued (Preact renders in one) run after it, in
      // the same task of the browser's: their time and calls count as well.
      queueMicrotask(() => {
        task = null;
        t.microMs = performance.now() - t.at - t.ms;
        // Which callback it was, for the longer ones: its name or the start
        // of its source. The callback itself is let go: kept, its closure
        // kept what it reached (the page's replaced move lists among it).
        if (t.ms + t.microMs >= 4) t.what = fn.name || String(fn).replace(/\s+/g, ' ').slice(0, 100);
        t.fn = null;
      });
    }
  };
}
{
  const st = window.setTimeout;
  window.setTimeout = function (fn, ...a) { return st.call(window, typeof fn === 'function' ? timed('timeout', fn) : fn, ...a); };
  const ric = window.requestIdleCallback;
  if (ric) window.requestIdleCallback = function (fn, ...a) { return ric.call(window, timed('idle', fn), ...a); };
  const raf = window.requestAnimationFrame;
  window.requestAnimationFrame = function (fn) { return raf.call(window, timed('frame', fn)); };
  const om = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
  Object.defineProperty(MessagePort.prototype, 'onmessage', {
    configurable: true, get: om.get,
    set(fn) { om.set.call(this, typeof fn === 'function' ? timed('message', fn) : fn); },
  });
  // Per target canvas and kind of call: how many, their time and the pixels they name.
  const noteCall = (c, name, a, dt) => {
    const k = `${name} on ${c.canvas.width}x${c.canvas.height}`;
    const e = (task.calls[k] ??= [0, 0, 0]);
    e[0]++;
    e[1] += dt;
    const n = a.length;
    e[2] += name === 'drawImage' ? (n >= 5 ? a[n - 2] * a[n - 1] : a[0].width * a[0].height) : name === 'putImageData' ? a[0].width * a[0].height : a[2] * a[3];
  };
  for (const name of ['putImageData', 'clearRect']) {
    const f = ctx[name];
    ctx[name] = function (...a) {
      const t0 = performance.now();
      try { return f.apply(this, a); } finally { if (task) noteCall(this, name, a, performance.now() - t0); }
    };
  }
  for (const [name, ms, longest, n] of [['getImageData', 'readMs', 'readLongest', 'reads'], ['drawImage', 'drawMs', 'drawLongest', null]]) {
    const f = ctx[name];
    ctx[name] = function (...a) {
      const t0 = performance.now();
      try { return f.apply(this, a); } finally {
        const dt = performance.now() - t0;
        if (task) {
          noteCall(this, name, a, dt);
          task[ms] += dt;
          task[longest] = Math.max(task[longest], dt);
          if (n) task[n]++;
        }
      }
    };
  }
}
// Time in the core's exports per task, and the export that took longest.
{
  const note = (name, dt) => {
    if (!task) return;
    task.wasmMs += dt;
    const e = (task.exports[name] ??= [0, 0]);
    e[0]++;
    e[1] += dt;
    if (dt > (task.wasmTop?.[1] ?? -1)) task.wasmTop = [name, dt];
  };
  for (const name of Object.keys(mod)) {
    if (!name.startsWith('_vq_') || /pipeline_(set_text|splice_text|step)$/.test(name) || typeof mod[name] !== 'function') continue;
    wrapExport(name, (real, a) => {
      const t0 = performance.now();
      // A JSON call by the function it names.
      const what = name === '_vq_call' ? `_vq_call ${mod.UTF8ToString(a[0])}` : name;
      try { return real(...a); } finally { note(what, performance.now() - t0); }
    });
  }
  const call = core.call;
  core.call = function (name, ...a) {
    const t0 = performance.now();
    try { return call.call(this, name, ...a); } finally { note('call ' + name, performance.now() - t0); }
  };
}
// The tasks since `from`: per kind the longest and how many took 16 ms or
// more; the longest read-back and drawImage; and what ran in the longest gap
// between two frames (`gap`: its start and end).
function taskFigures(from, gap) {
  // A task with the microtasks it queued.
  const len = (t) => t.ms + (t.microMs ?? 0);
  const after = tasks.filter((t) => t.at >= from);
  const kinds = {};
  for (const k of ['message', 'timeout', 'frame', 'idle']) {
    const of = after.filter((t) => t.kind === k);
    kinds[k] = { n: of.length, longest: Math.max(0, ...of.map(len)), long: of.filter((t) => len(t) >= 16).length };
  }
  // Message tasks without a pipeline step: the region paint jobs' slices.
  const paint = after.filter((t) => t.kind === 'message' && !t.pipeline);
  kinds.paint = { n: paint.length, longest: Math.max(0, ...paint.map(len)), long: paint.filter((t) => len(t) >= 16).length };
  const byLength = [...after].sort((a, b) => len(b) - len(a));
  const longestTask = byLength[0] ?? null;
  const inGap = gap ? after.filter((t) => t.at + len(t) > gap[0] && t.at < gap[1]) : [];
  return {
    kinds,
    longestTask: longestTask && {
      kind: longestTask.kind, ms: len(longestTask), readMs: longestTask.readMs, drawMs: longestTask.drawMs,
      wasmMs: longestTask.wasmMs, wasmTop: longestTask.wasmTop, calls: longestTask.calls, exports: longestTask.exports,
      what: longestTask.what ?? '',
    },
    // The next longest, in short.
    nextTasks: byLength.slice(1, 4).map((t) => ({
      kind: t.kind, ms: len(t), wasmMs: t.wasmMs, drawMs: t.drawMs, wasmTop: t.wasmTop,
      what: (t.what ?? '').slice(0, 60),
    })),
    readLongest: Math.max(0, ...after.map((t) => t.readLongest)),
    readMs: after.reduce((n, t) => n + t.readMs, 0),
    reads: after.reduce((n, t) => n + t.reads, 0),
    drawLongest: Math.max(0, ...after.map((t) => t.drawLongest)),
    gap: gap && {
      ms: gap[1] - gap[0], tasks: inGap.length, busyMs: inGap.reduce((n, t) => n + len(t), 0),
      messages: inGap.filter((t) => t.kind === 'message').length, timeouts: inGap.filter((t) => t.kind === 'timeout').length,
      messageMs: inGap.filter((t) => t.kind === 'message').reduce((n, t) => n + len(t), 0),
      longest: Math.max(0, ...inGap.map(len)), readMs: inGap.reduce((n, t) => n + t.readMs, 0),
    },
  };
}

// The smallest step of performance.now() (WebKit's moves in whole milliseconds).
function clockStep() {
  let best = Infinity;
  for (let i = 0; i < 20; i++) {
    const a = performance.now();
    let b = a;
    while (b === a) b = performance.now();
    best = Math.min(best, b - a);
  }
  return best;
}

// Heartbeats: the gaps between requestAnimationFrame callbacks and between
// the ticks of a 1 ms interval while `beating`.
let beating = false, rafMax = 0, tickMax = 0, rafLast = 0, tickLast = 0, rafN = 0, rafGap = null;
const rafLoop = (t) => {
  if (!beating) return;
  const now = performance.now();
  if (rafLast && now - rafLast > rafMax) {
    rafMax = now - rafLast;
    rafGap = [rafLast, now];
  }
  rafLast = now;
  rafN++;
  requestAnimationFrame(rafLoop);
};
let tickId = 0;
function startBeats() {
  beating = true;
  rafMax = tickMax = rafN = 0;
  rafGap = null;
  rafLast = tickLast = performance.now();
  requestAnimationFrame(rafLoop);
  tickId = setInterval(() => {
    const now = performance.now();
    tickMax = Math.max(tickMax, now - tickLast);
    tickLast = now;
  }, 1);
}
function stopBeats() {
  beating = false;
  clearInterval(tickId);
  // The gap still open at the end counts too.
  const now = performance.now();
  if (now - rafLast > rafMax) rafGap = [rafLast, now];
  return { raf: Math.max(rafMax, now - rafLast), tick: Math.max(tickMax, now - tickLast), frames: rafN, gap: rafGap };
}

// Replaces `from..to` of K1 as typing does and measures until the picture is
// complete.
async function measure(change, userEvent) {
  await sleep(500);
  firstText = runEnded = lastPaths = null;
  slices = [];
  grown = [];
  const heapBefore = mod.HEAPU8.byteLength / 2 ** 20;
  // Whether the core's work ahead for the next edit was done (a call of the
  // least budget does next to nothing when it was not).
  const aheadDone = mod._vq_pipeline_prepare(1) === 1;
  startBeats();
  watchResult();
  await sleep(50);
  const v = editorView(1);
  tasks = [];
  // The pipeline's counts of resumed interpretations and of final lists made
  // in an older one's room (fresh storage costs a run several times its work).
  const counts0 = [3, 5].map((k) => mod._vq_pipeline_counter(k));
  const t0 = performance.now();
  v.dispatch({ changes: change, userEvent });
  const dispatchMs = performance.now() - t0;
  const s = await settled(t0);
  // The picture is complete at the last drawing call after the result.
  const done = lastDraw !== null && runEnded !== null && lastDraw > runEnded ? lastDraw : runEnded;
  const beats = stopBeats();
  if (!s || firstText === null) return { error: 'no new result' };
  return {
    dispatchMs, raf: beats.raf, tick: beats.tick, frames: beats.frames,
    quietEnd: firstText - t0, toResult: runEnded - firstText, toPicture: done - firstText,
    // The new tool paths laid onto the path layer (shown at the next frame).
    toPaths: (lastPaths ?? done) - firstText,
    resumed: mod._vq_pipeline_counter(3) - counts0[0], inRoom: mod._vq_pipeline_counter(5) - counts0[1],
    generation: s.k1.generation, moves: s.k1.moveCount, still: s.still, ...sliceFigures(), tasks: taskFigures(t0, beats.gap),
    // The module's memory before the edit, its growth in the run's steps,
    // and whether the work ahead of the edit was done.
    heapBefore, grown, aheadDone,
    // The page's tasks from the end of the quiet time to a frame after the
    // new paths: kind, start after the quiet time, length (+ its
    // microtasks'), the core exports that took 1 ms or more.
    timeline: tasks.filter((t) => t.at >= firstText - 1 && t.at <= (lastPaths ?? done) + 40)
      .map((t) => [t.kind, Math.round(t.at - firstText), Math.round(t.ms) + (t.microMs >= 1 ? '+' + Math.round(t.microMs) : ''), Object.entries(t.exports)
        .filter(([, [, ms]]) => ms >= 1).map(([name, [n, ms]]) => `${name.replace('_vq_', '')}${n > 1 ? ' ' + n + 'x' : ''} ${Math.round(ms)}`)
        // A slice of the pipeline: its steps and the longest one.
        .concat(t.steps ? [`${t.steps} steps, longest ${Math.round(t.longestStep)}`] : []).join(', '),
        // A long one names its function (the start of its source).
        t.ms + (t.microMs ?? 0) >= 12 ? t.what ?? '' : '']),
  };
}

// The first load: both programs pasted, until both are drawn.
const texts = [shape.make(LINES, 1), shape.make(LINES, 2)];
firstText = runEnded = null;
startBeats();
watchResult();
await sleep(50);
const l0 = performance.now();
const paste = [];
for (const c of [1, 2]) {
  const v = editorView(c);
  const p0 = performance.now();
  v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: texts[c - 1] }, userEvent: 'input.paste' });
  paste.push(performance.now() - p0);
}
const s0 = await settled(l0);
const loadDone = lastDraw !== null && lastDraw > (runEnded ?? 0) ? lastDraw : runEnded;
const loadBeats = stopBeats();
if (!s0) return { error: 'the first load did not settle', errors, runEnded, firstText, lastDraw, now: performance.now(), summary: JSON.stringify(summary()).slice(0, 300) };
const load = {
  paste, raf: loadBeats.raf, tick: loadBeats.tick,
  toResult: runEnded - firstText, toPicture: loadDone - firstText,
  moves: [s0.k1.moveCount, s0.k2.moveCount], still: s0.still, lines: [editorView(1).state.doc.lines, editorView(2).state.doc.lines],
  ...sliceFigures(),
};

// The idle page: the frames and heartbeats of the drawn programs with nothing
// to do, the floor of every gap below on this machine; and the same with a
// small plain canvas painted at every frame, so each frame is painted.
async function idleWindow(paint) {
  let on = true;
  let c = null;
  if (paint) {
    c = document.createElement('canvas');
    c.width = c.height = 64;
    c.style.cssText = 'position:fixed;left:0;bottom:0;z-index:99999;pointer-events:none';
    document.body.appendChild(c);
    const g = c.getContext('2d');
    let i = 0;
    const loop = () => {
      if (!on) return;
      g.fillStyle = `hsl(${(i += 7) % 360},80%,50%)`;
      g.fillRect(0, 0, 64, 64);
      requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
  }
  await sleep(300);
  startBeats();
  await sleep(2000);
  const beats = stopBeats();
  on = false;
  c?.remove();
  return beats;
}
const idle = [], canvas = [];
for (let round = 0; round < 3; round++) {
  idle.push(await idleWindow(false));
  canvas.push(await idleWindow(true));
}

// One-line edits in the middle of K1 (a digit added to a different line's X
// word each round) and edits of the macro assignment at its top.
const middle = [], whole = [];
for (let round = 0; round < VQ_EDITS; round++) {
  const doc = editorView(1).state.doc;
  const line = doc.line((doc.lines >> 1) + round * 7);
  const at = line.text.indexOf('X');
  if (!line.text.startsWith('G1 X') || at < 0) {
    // Not every line is a straight cut: take the next one that is.
    let n = line.number;
    while (!doc.line(n).text.startsWith('G1 X') || doc.line(n).text.includes('[')) n++;
    const l = doc.line(n);
    middle.push(await measure({ from: l.from + 4, insert: String((round % 8) + 1) }, 'input.type'));
  } else {
    middle.push(await measure({ from: line.from + at + 1, insert: String((round % 8) + 1) }, 'input.type'));
  }
}
for (let round = 0; round < 3; round++) {
  const doc = editorView(1).state.doc;
  const l = doc.line(3);
  if (!l.text.startsWith('#1=')) return { error: 'macro line moved', text: l.text };
  whole.push(await measure({ from: l.from, to: l.to, insert: `#1=2.${6 + round}` }, 'input.type'));
}
// The core's pace in this engine, every run at once, in the page's module
// (the page's own runs are over: it sees only a newer generation).
await sleep(500);
const pace = corePace((channel, text) => {
  const bytes = new TextEncoder().encode(text);
  const p = mod._malloc(bytes.length + 1);
  mod.HEAPU8.set(bytes, p);
  setText(channel, p, bytes.length);
  mod._free(p);
}, () => core.call('runPipeline', [{ config: { mode: '2-channel' } }]), LINES, shape.make);
return { shape: shape.title, lines: LINES, load, idle, canvas, middle, whole, pace, clockMs: clockStep(), errors };
