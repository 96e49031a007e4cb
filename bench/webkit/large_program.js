// Body of the async function the shell runs in its main window after each
// load (VELQUOR_TEST_EVAL). The first load stores two-channel mode and
// reloads; the second pastes two generated programs of 100,000 lines (cycles,
// macros, sync codes: the generator of bench/pipeline.mjs) into the K1 and K2
// editors, waits until they are drawn, and then measures, in this WebKitGTK
// view, a one-line edit in the middle of K1 against an edit of the macro
// assignment at K1's top, whose value every later line depends on, so K1 is
// interpreted again whole through the same path. Per edit:
// - the longest gap between requestAnimationFrame callbacks and between the
//   ticks of a 1 ms setInterval heartbeat, from the edit until the new
//   picture is complete (WebKit has no long task timing),
// - the time from the end of the quiet time (the first text handed to the
//   core after the edit) to the new result (a finished run seen in the
//   core's summary) and to the completed picture (the last canvas drawing
//   call before the page stays still for a second).
// The first load's figures are reported as well.
const CONFIG_KEY = 'gcode-simulator-last-config-v2';
if (!JSON.parse(localStorage.getItem(CONFIG_KEY) || '{}').mode?.startsWith('2')) {
  localStorage.setItem(CONFIG_KEY, JSON.stringify({ mode: '2-channel' }));
  location.reload();
  return 'reloading';
}
const LINES = 100000;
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

// The same kind of program as bench/pipeline.mjs writes.
function program(lines, seed) {
  const out = ['%', `O100${seed}`, '#1=2.5', 'T0101', 'G0 X80 Z5', 'G97 S1200'];
  let tool = 1;
  for (let i = 0; out.length < lines; i++) {
    const x = 20 + ((i * 7 + seed) % 40);
    const z = -((i * 13 + seed) % 90);
    const k = i % 10;
    if (k === 0) out.push(`G0 X${x + 10} Z2`);
    else if (k === 3) out.push(`G2 X${x} Z${z} R15`);
    else if (k === 5) out.push(`G1 X[#1*2+${x}] F0.15`);
    else if (k === 7) out.push('(finish pass)');
    else out.push(`G1 X${x} Z${z} F0.2`);
    if (i % 1000 === 999) out.push(`M${100 + (Math.floor(i / 1000) % 100)}`);
    if (i % 5000 === 4999) {
      tool = (tool % 12) + 1;
      out.push(`T${String(tool).padStart(2, '0')}01`);
    }
  }
  out.push('M30');
  return out.join('\n');
}

// Events on one clock (performance.now): the texts handed to the core, the
// run's end, and the canvas drawing calls.
const errors = [];
const consoleError = console.error;
console.error = (...a) => { errors.push(a.map(String).join(' ').slice(0, 300)); consoleError.apply(console, a); };
let firstText = null, runEnded = null, lastDraw = null;
// A text goes in whole or, once the core holds an earlier one, as its changed part.
for (const name of ['_vq_pipeline_set_text', '_vq_pipeline_splice_text']) {
  const hand = mod[name];
  if (typeof hand !== 'function') continue;
  mod[name] = function (...a) {
    if (firstText === null) firstText = performance.now();
    return hand.apply(this, a);
  };
}
const ctx = CanvasRenderingContext2D.prototype;
for (const name of ['stroke', 'fill', 'drawImage', 'putImageData', 'fillRect']) {
  const f = ctx[name];
  ctx[name] = function (...a) {
    try { return f.apply(this, a); } finally { lastDraw = performance.now(); }
  };
}

// Heartbeats: the gaps between requestAnimationFrame callbacks and between
// the ticks of a 1 ms interval while `beating`.
let beating = false, rafMax = 0, tickMax = 0, rafLast = 0, tickLast = 0, rafN = 0;
const rafLoop = (t) => {
  if (!beating) return;
  const now = performance.now();
  if (rafLast) rafMax = Math.max(rafMax, now - rafLast);
  rafLast = now;
  rafN++;
  requestAnimationFrame(rafLoop);
};
let tickId = 0;
function startBeats() {
  beating = true;
  rafMax = tickMax = rafN = 0;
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
  return { raf: Math.max(rafMax, now - rafLast), tick: Math.max(tickMax, now - tickLast), frames: rafN };
}

const summary = () => core.call('pipelineSummary', []);
// The new result is seen by polling the core's summary every 10 ms (the
// figures to the result carry that resolution): a finished run with a newer
// generation than when the watch began.
let watchId = 0;
function watchResult() {
  clearInterval(watchId);
  const s = summary();
  const gen = s.k1.generation + s.k2.generation;
  watchId = setInterval(() => {
    const n = summary();
    if (!n.running && n.k1.generation + n.k2.generation > gen && runEnded === null) {
      runEnded = performance.now();
      clearInterval(watchId);
    }
  }, 10);
}
// The run for the text has ended and the picture is still: no run in
// progress, a result newer than `after`, and no drawing call for 1 s.
async function settled(after, limitMs = 90000) {
  const t0 = performance.now();
  for (;;) {
    await sleep(50);
    const s = summary();
    const quiet = performance.now() - Math.max(lastDraw ?? 0, runEnded ?? 0);
    // A page that never stops drawing still ends the wait 15 s after the result.
    if (!s.running && runEnded !== null && runEnded > after && (quiet > 1000 || performance.now() - runEnded > 15000)) {
      return { ...s, still: quiet > 1000 };
    }
    if (performance.now() - t0 > limitMs) return null;
  }
}

// Replaces `from..to` of K1 as typing does and measures until the picture is
// complete.
async function measure(change, userEvent) {
  await sleep(500);
  firstText = runEnded = null;
  startBeats();
  watchResult();
  await sleep(50);
  const v = editorView(1);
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
    generation: s.k1.generation, moves: s.k1.moveCount, still: s.still,
  };
}

// The first load: both programs pasted, until both are drawn.
const texts = [program(LINES, 1), program(LINES, 2)];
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
};

// One-line edits in the middle of K1 (a digit added to a different line's X
// word each round) and edits of the macro assignment at its top.
const middle = [], whole = [];
for (let round = 0; round < 5; round++) {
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
return { lines: LINES, load, middle, whole, errors };
