// A long program's minimap after an edit: the one shown stays until the new
// one is complete, and the new one, whether painted anew for a grown box or
// changed in place for an edit inside it, is the minimap painted afresh, to
// the byte; so too when the view's workers paint ranges of it, and when a
// worker does not hold the edited list as the page does.
import { afterAll, beforeAll, expect, it, vi } from 'vitest';
import { coreCompiled } from '../core/runtime';
import type { FitBox, ViewMove } from '../core/view';
import { WorkerBandPool, type BandPool, type FromWorker, type ToWorker } from './bandPool';
import { bandWorker } from './bandWorker';
import { PlainImageData, pixelCanvas, type PixelCanvas } from './fakeCanvas.test-util';
import { MinimapLayer } from './minimapLayer';
import { MoveHandles } from './moveHandles';
import type { PaintJobClock } from './paintJob';
import { PROGRESSIVE_MOVES, type ToolpathCanvasProps } from './viewProps';

beforeAll(() => {
  vi.stubGlobal('ImageData', PlainImageData);
});
afterAll(() => vi.unstubAllGlobals());

// A clock whose later tasks run when the test says.
function manualClock() {
  const queue: (() => void)[] = [];
  let t = 0;
  const clock: PaintJobClock = {
    // Each reading some milliseconds on: a slice ends after a step or two.
    now: () => (t += 5),
    later: (fn) => {
      queue.push(fn);
      return () => {
        const i = queue.indexOf(fn);
        if (i >= 0) queue.splice(i, 1);
      };
    },
  };
  return { clock, step: () => queue.shift()?.(), get waiting() { return queue.length; } };
}

// Cuts back and forth along the same few lines, rapids among them (dashed),
// two tools: an edited move's strokes fall where no other's do.
const corner = (i: number) => ({ x: 10 + 10 * (i % 2), z: -10 - 50 * ((i >> 1) % 2) });
const moves: ViewMove[] = Array.from({ length: PROGRESSIVE_MOVES + 500 }, (_, i) => ({
  type: i % 9 === 0 ? 'G0' : 'G1', from: corner(i), to: corner(i + 1), clockwise: false,
  toolIndex: 1 + (Math.floor(i / 5000) % 2), lineNumber: i + 1,
}) as ViewMove);
const box: FitBox = { minX: 10, maxX: 40, minZ: -80, maxZ: 0 };
// The sets of one render after another, as the page hands them on.
const hiddenTools = new Set<number>(), hiddenTypes = new Set<string>();
const props = (m: ViewMove[], bounds: FitBox) =>
  ({ moves: m, bounds, hiddenTools, hiddenTypes, viewMode: 'all', currentStep: 0 }) as unknown as ToolpathCanvasProps;

function layerOf(bands: () => BandPool | null = () => null) {
  const handles = new MoveHandles();
  const shown: ViewMove[][] = [];
  const run = manualClock();
  const layer: MinimapLayer = new MinimapLayer(
    { handles, markDirty: () => {}, pruneToShown: () => handles.prune([...shown, ...layer.shownMoves()]) },
    { canvas: () => pixelCanvas() as unknown as HTMLCanvasElement, clock: run.clock, bands },
  );
  const finish = () => {
    while (run.waiting > 0) run.step();
  };
  return { layer, run, finish, shown, handles };
}

// The minimap of `p` painted by a layer of its own.
function fresh(p: ToolpathCanvasProps): Uint8ClampedArray {
  const { layer, finish, handles } = layerOf();
  layer.frame(p, false);
  finish();
  const data = (layer.frame(p, false) as unknown as PixelCanvas).data.slice();
  layer.free();
  handles.prune([]);
  return data;
}

const mid = moves.length >> 1;
it.each([
  ['grows the box', moves.map((m, i) => (i === mid ? { ...m, to: { x: 55, z: -30 } } : i === mid + 1 ? { ...m, from: { x: 55, z: -30 } } : m)),
    { ...box, maxX: 55 }],
  ['stays inside the box', moves.map((m, i) => (i === mid ? { ...m, to: { x: 30, z: -30 } } : i === mid + 1 ? { ...m, from: { x: 30, z: -30 } } : m)),
    box],
])('an edit that %s shows the last minimap until the new one, which is the one painted afresh', (_, edited, grown) => {
  const { layer, run, finish, shown, handles } = layerOf();
  const before = props(moves, box);
  const after = props(edited, grown);
  shown.push(moves);
  expect(layer.frame(before, false)).toBeNull();
  finish();
  const first = layer.frame(before, false) as unknown as PixelCanvas;
  const old = first.data.slice();
  expect(old.some((v) => v !== 0)).toBe(true);
  expect(Buffer.from(old).equals(Buffer.from(fresh(before)))).toBe(true);

  // As the view does: the edit's own task first, then its frames.
  shown.splice(0, 1, edited);
  expect(layer.due(after)).toBe(true);
  if (!layer.replaceChanged(after)) layer.startAhead(after);
  expect(!!layer.job, 'painted anew').toBe(grown !== box);
  for (let i = 0; i < 3 && run.waiting > 0; i++) {
    run.step();
    const c = layer.frame(after, false) as unknown as PixelCanvas;
    if (layer.job) expect(Buffer.from(c.data).equals(Buffer.from(old)), 'the last minimap while the new one is painted').toBe(true);
  }
  finish();
  const now = layer.frame(after, false) as unknown as PixelCanvas;
  expect(Buffer.from(now.data).equals(Buffer.from(old))).toBe(false);
  expect(Buffer.from(now.data).equals(Buffer.from(fresh(after)))).toBe(true);
  layer.free();
  handles.prune([]);
});

// Workers of the band pool in this thread, each message handed on in a task
// of its own; `tamper` may change or drop (null) what the page sends worker `n`.
function threadWorkers(seen: { sums: number; notHeld: number }, tamper: (m: ToWorker, n: number) => ToWorker | null) {
  let made = 0;
  return () => {
    const n = made++;
    const w = {
      onmessage: null as ((e: { data: FromWorker }) => void) | null,
      onerror: null,
      onmessageerror: null,
      postMessage(m: ToWorker) {
        const c = tamper(structuredClone(m), n);
        if (c) setTimeout(() => handle(c));
      },
      terminate() {},
    };
    const handle = bandWorker((m) => setTimeout(() => {
      if (m.type === 'sums') {
        if (m.bytes) seen.sums++;
        else seen.notHeld++;
      }
      w.onmessage?.({ data: structuredClone(m) });
    }));
    return w as unknown as Worker;
  };
}

it.each([
  ['every worker follows the edit', () => true, 0],
  ['a worker misses the edit', (n: number) => n !== 1, 1],
  ['a worker applies a wrong edit', (n: number) => n !== 2, 1],
] as const)('paints a grown box\'s minimap with the workers (%s): the one painted afresh, to the byte', async (note, follows, stale) => {
  const seen = { sums: 0, notHeld: 0 };
  const pool = new WorkerBandPool(3, coreCompiled()!, threadWorkers(seen, (m, n) => {
    if (m.type !== 'splice' || follows(n)) return m;
    // A list of one move more than the page's under the page's key.
    return note.includes('wrong') ? { ...m, change: { ...m.change, oldEnd: m.change.oldEnd - 1 } } : null;
  }));
  await vi.waitFor(() => expect(pool.ready).toBe(true));
  const { layer, run, shown, handles } = layerOf(() => pool);
  const finish = async () => {
    while (layer.job) {
      if (run.waiting > 0) run.step();
      else await new Promise((r) => setTimeout(r, 1));
    }
  };
  const edited = moves.map((m, i) => (i === mid ? { ...m, to: { x: 55, z: -30 } } : i === mid + 1 ? { ...m, from: { x: 55, z: -30 } } : m));
  const before = props(moves, box);
  const after = props(edited, { ...box, maxX: 55 });
  // The workers hold the list from a whole picture of the path layer.
  for (const step of pool.handOver([handles.of(moves)])) await step;
  shown.push(moves);
  expect(layer.frame(before, false)).toBeNull();
  await finish();
  expect(seen, 'the first minimap painted with every worker').toEqual({ sums: 3, notHeld: 0 });
  const first = (layer.frame(before, false) as unknown as PixelCanvas).data.slice();
  expect(Buffer.from(first).equals(Buffer.from(fresh(before)))).toBe(true);

  shown.splice(0, 1, edited);
  if (!layer.replaceChanged(after)) layer.startAhead(after);
  expect(layer.job, 'painted anew').not.toBeNull();
  run.step();
  expect(Buffer.from((layer.frame(after, false) as unknown as PixelCanvas).data).equals(Buffer.from(first)), 'the last minimap meanwhile').toBe(true);
  await finish();
  // A worker without the page's list answers so, and the page paints the workers' ranges itself.
  expect(seen, 'a worker paints only from the page\'s list').toEqual({ sums: 6 - stale, notHeld: stale });
  const now = (layer.frame(after, false) as unknown as PixelCanvas).data;
  expect(Buffer.from(now).equals(Buffer.from(first))).toBe(false);
  expect(Buffer.from(now).equals(Buffer.from(fresh(after)))).toBe(true);
  layer.free();
  handles.prune([]);
});
