// The module allocator's memory over one-line edits of a long program, as
// the page makes them (bench/webkit/memory.sh in WebKit): a shop program of
// 100,000 lines in K1, then VQ_EDITS (60) one-line edits in its middle, each
// spliced in, run in slices, its final moves taken by the page and stored by
// the view (the previous edit's let go), then the work ahead for the next
// edit done while idle. Prints what the allocator has taken and uses after
// the load, the 5th edit and the last, and the growth of taken memory from
// the 5th edit on: memory in use stays flat, so taken memory that grows is
// storage the allocator could not reuse. Given an earlier build of the
// module too (bench/run.sh passes that of VQ_BENCH_BEFORE), the same runs
// are made with it first.
//   node bench/pipeline-memory.mjs [velquor-core.js [earlier velquor-core.js]]
// VQ_BENCH_RAW=1 prints every edit's figures and each phase's growth.
import fs from 'node:fs';
import { loadCore } from '../scripts/node-core.mjs';
import { shopProgram } from './large-program.mjs';

const modulePath = process.argv[2] ?? 'build/wasm/velquor-core.js';
if (!fs.existsSync(modulePath)) {
  console.log('pipeline memory (wasm): no module built, skipped');
  process.exit(0);
}
const EDITS = Number(process.env.VQ_EDITS ?? 60);
const LINES = 100000;
const MB = 2 ** 20;
// When the page lets a replaced list (and the view its stored copy) go: the
// list copies what it still needs while the page is idle, alongside the work
// ahead, and at the latest when the next result is taken. A run for each
// of RELEASES (every list let go at that point) and one (mixed) at a point
// picked at random for each list; VQ_RELEASE=<one of them> makes that run alone.
const RELEASES = ['at-once', 'while-preparing', 'after-preparing', 'while-running'];
const MODES = process.env.VQ_RELEASE ? [process.env.VQ_RELEASE] : [...RELEASES, 'mixed'];

async function measure(path, RELEASE) {
  const { core, call } = await loadCore(path);
  if (typeof core._vq_heap_taken !== 'function') return null;
  const taken = () => core._vq_heap_taken();
  const inUse = () => core._vq_heap_in_use();
  const withUtf8 = (text, f) => {
    const bytes = new TextEncoder().encode(text);
    const p = core._malloc(bytes.length + 1);
    core.HEAPU8.set(bytes, p);
    const r = f(p, bytes.length);
    core._free(p);
    return r;
  };
  const input = { config: {} };
  // A run in slices of the page's first budget, then what the page does with
  // its result; the growth of taken memory in each phase.
  const grew = { step: 0, take: 0, prepare: 0 };
  let peak = 0;
  // The lists the page still holds: [handle, free, when], let go at `when`.
  let held = [];
  let seed = 12345;
  const when = () => {
    if (RELEASE !== 'mixed') return RELEASE;
    seed = (seed * 1103515245 + 12345) >>> 0;
    return RELEASES[(seed >>> 16) % RELEASES.length];
  };
  const letGo = (phase) => {
    for (const h of held) if (h[2] === phase) h[1](h[0]);
    held = held.filter((h) => h[2] !== phase);
  };
  const freeMoves = (id) => core._vq_pipeline_moves_release(id);
  const freeView = (id) => core._vq_view_moves_free(id);
  let current = null;
  const run = () => {
    let t = taken();
    call('beginPipeline', [input]);
    peak = 0;
    for (let i = 0; core._vq_pipeline_step(4096) !== 1; i++) {
      peak = Math.max(peak, inUse());
      if (i === 10) letGo('while-running');
    }
    letGo('while-running');
    grew.step = taken() - t;
    t = taken();
    // The page takes the new list and the view stores it; the ones they
    // replace go at once or later.
    if (current) held.push([current[0], freeMoves, when()], [current[1], freeView, when()]);
    current = [core._vq_pipeline_moves_take(1), core._vq_view_moves_store_pipeline(1)];
    letGo('at-once');
    grew.take = taken() - t;
    t = taken();
    for (let i = 0; core._vq_pipeline_prepare(512) === 0; i++) {
      peak = Math.max(peak, inUse());
      if (i === 20) letGo('while-preparing');
    }
    letGo('while-preparing');
    letGo('after-preparing');
    grew.prepare = taken() - t;
    // Those still held go while the next run is in progress.
    for (const h of held) h[2] = 'while-running';
  };
  let text = shopProgram(LINES, 1);
  let revision = -1;
  withUtf8(text, (p, n) => core._vq_pipeline_set_text(1, p, n));
  revision = core._vq_pipeline_text_revision(1);
  run();
  const marks = { load: [taken(), inUse()] };
  const perEdit = [];
  for (let k = 1; k <= EDITS; k++) {
    // A digit typed into the X word of a cut in the middle, a different line each time.
    let at = text.indexOf('\nG1 X', (text.length >> 1) + k * 7 * 30);
    while (!/^\nG1 X\d/.test(text.slice(at, at + 6))) at = text.indexOf('\nG1 X', at + 1);
    const head = at + 5;
    const digit = String((k % 8) + 1);
    const tail = text.length - head;
    text = text.slice(0, head) + digit + text.slice(head);
    revision = withUtf8(digit, (p, n) => core._vq_pipeline_splice_text(1, revision, head, tail, p, n));
    if (revision < 0) throw new Error('the splice was refused');
    run();
    perEdit.push({ taken: taken(), inUse: inUse(), peak, ...grew });
    if (k === 5) marks.edit5 = [taken(), inUse()];
  }
  marks.last = [taken(), inUse()];
  return { marks, perEdit, heap: core.HEAPU8.byteLength };
}

const f = (b) => (b / MB).toFixed(0).padStart(4);
function report(title, r) {
  if (!r) {
    console.log(`${title}: the module has no allocator figures, skipped`);
    return;
  }
  const { marks, perEdit } = r;
  const line = (name, [t, u]) => `${name} taken ${f(t)} MB, in use ${f(u)} MB`;
  console.log(`${title}: ${line('load', marks.load)}; ${line('5th edit', marks.edit5)}; ${line(`${EDITS}th edit`, marks.last)}`);
  const dt = marks.last[0] - marks.edit5[0];
  const du = marks.last[1] - marks.edit5[1];
  const tenth = perEdit.length >= 20 ? perEdit[perEdit.length - 11].taken : marks.edit5[0];
  console.log(
    `${title}: 5th to ${EDITS}th edit taken ${dt >= 0 ? '+' : ''}${(dt / MB).toFixed(1)} MB, in use ${du >= 0 ? '+' : ''}${(du / MB).toFixed(1)} MB;` +
      ` last 10 edits taken ${((marks.last[0] - tenth) / MB).toFixed(1)} MB; module memory ${f(r.heap)} MB`,
  );
  if (process.env.VQ_BENCH_RAW) {
    perEdit.forEach((e, i) =>
      console.log(
        `  edit ${String(i + 1).padStart(2)} taken ${f(e.taken)} in use ${f(e.inUse)} (at most ${f(e.peak)}); grew in run ${(e.step / MB).toFixed(1)}, take ${(e.take / MB).toFixed(1)}, prepare ${(e.prepare / MB).toFixed(1)}`,
      ),
    );
  }
}

console.log(`pipeline memory: K1 of ${LINES} lines, ${EDITS} one-line edits`);
const before = process.argv[3];
for (const mode of MODES) {
  console.log(`lists let go ${mode}:`);
  if (before) report('  before', await measure(before, mode));
  report(before ? '  after ' : '  now', await measure(modulePath, mode));
}
