// A whole layer painted with the view's part first and its margin after is
// the layer painted in one go, to the byte, and what is laid on when the
// view's part is done already holds that part whole. Painted in bands by
// workers it is the same, and its raster takes an edit as one painted here;
// so too while they start, once they were ended after a while without
// pictures and started again, or when they do not start at all.
import { afterAll, beforeAll, expect, it, vi } from 'vitest';
import { coreCompiled } from '../core/runtime';
import { MovesHandle, type PixelBox, type StrokeOptions, type ViewMove } from '../core/view';
import { WorkerBandPool, type FromWorker, type ToWorker } from './bandPool';
import { bandWorker } from './bandWorker';
import type { PaintStep } from './paintJob';
import { PathPixels, type RasterChannel } from './pathPixels';
import { PlainImageData, pixelCanvas } from './fakeCanvas.test-util';

beforeAll(() => {
  vi.stubGlobal('document', { createElement: () => pixelCanvas() });
  vi.stubGlobal('ImageData', PlainImageData);
});
afterAll(() => vi.unstubAllGlobals());

// Cuts along Z and X, a slanted one, an arc and rapids (dashed), crossing
// the view's part and its margin on every side.
const moves: ViewMove[] = [
  { type: 'G0', from: { x: 40, z: 10 }, to: { x: 40, z: -90 } },
  { type: 'G1', from: { x: 40, z: -90 }, to: { x: 12, z: -90 } },
  { type: 'G1', from: { x: 12, z: -90 }, to: { x: 12, z: 5 } },
  { type: 'G1', from: { x: 12, z: 5 }, to: { x: 30, z: -40 } },
  { type: 'G2', from: { x: 30, z: -40 }, to: { x: 30, z: -60 }, center: { x: 30, z: -50 }, radius: 10, clockwise: true },
  { type: 'G0', from: { x: 30, z: -60 }, to: { x: 2, z: -20 } },
].map((m, i) => ({ clockwise: false, toolIndex: 1 + (i % 2), lineNumber: i + 1, ...m }));

it('paints the view\'s part first and then its margin into the layer painted in one go', () => {
  const handle = new MovesHandle(moves);
  const W = 120, H = 90;
  const view = { scale: 1, tx: 100, ty: 60 };
  const channels: RasterChannel[] = [{ moves: handle, options: { channel: 1, signs: { xSign: 1, zSign: 1, zAdd: 0 }, view, w: W, h: H, step: 0 } }];
  const below = (ctx: CanvasRenderingContext2D) => ctx.fillRect(50, 40, 3, 3);
  const paint = (sliced: boolean, first?: { x0: number; y0: number; x1: number; y1: number }) => {
    const pixels = new PathPixels();
    const layer = pixelCanvas();
    layer.width = W;
    layer.height = H;
    let atFirst: Uint8ClampedArray | null = null;
    const steps = pixels.paintWhole(layer.getContext(), W, H, channels, false, below, 'owner', sliced, first, () => {
      atFirst = layer.data.slice();
    });
    while (!steps.next().done);
    expect(pixels.owner).toBe('owner');
    pixels.free();
    return { data: layer.data, atFirst: atFirst as Uint8ClampedArray | null };
  };
  try {
    const once = paint(false).data;
    expect(once.some((v) => v !== 0)).toBe(true);
    const first = { x0: 30, y0: 20, x1: 90, y1: 70 };
    for (const sliced of [false, true]) {
      const { data, atFirst } = paint(sliced, first);
      expect(Buffer.from(data).equals(Buffer.from(once)), `sliced ${sliced}`).toBe(true);
      // When the view's part is shown it is whole there, and the margin has only what lies under the paths.
      expect(atFirst).not.toBeNull();
      let inside = 0, margin = 0;
      for (let y = 0; y < H; y++) {
        for (let x = 0; x < W; x++) {
          const i = (y * W + x) * 4;
          const same = atFirst![i + 3] === once[i + 3] && atFirst![i] === once[i];
          if (x >= first.x0 && x < first.x1 && y >= first.y0 && y < first.y1) inside += same ? 0 : 1;
          else if (!same) margin++;
        }
      }
      expect(inside).toBe(0);
      expect(margin, 'the margin is filled after').toBeGreaterThan(0);
    }
  } finally {
    handle.free();
  }
});

// Workers in this thread: the pool's messages copied, handled by the
// worker's own handler a task later, and its answers likewise; `fails`
// answers a painting with an error instead. `seen` counts the workers made
// and ended and the paintings they answered, each `answerMs` after it was painted.
function threadWorkers(fails: (paint: number) => boolean, seen = { made: 0, ended: 0, painted: 0 }, answerMs = () => 0) {
  return () => {
    let paints = 0;
    seen.made++;
    const w = {
      onmessage: null as ((e: { data: FromWorker }) => void) | null,
      onerror: null,
      onmessageerror: null,
      postMessage(m: ToWorker) {
        const c = structuredClone(m);
        setTimeout(() => {
          if (c.type === 'paint' && fails(paints++)) w.onmessage?.({ data: { type: 'error', id: c.id, error: 'failed' } });
          else handle(c);
        });
      },
      terminate() {
        seen.ended++;
      },
    };
    const handle = bandWorker((m) => setTimeout(() => {
      if (m.type === 'painted') seen.painted++;
      w.onmessage?.({ data: structuredClone(m) });
    }, m.type === 'painted' ? answerMs() : 0));
    return w as unknown as Worker;
  };
}

// Runs a painting's steps, waiting where a step waits.
async function run(steps: Generator<PaintStep, void>) {
  for (let r = steps.next(); !r.done; r = steps.next()) if (r.value) await r.value;
}

it.each([
  ['all parts', () => false],
  ['the margin failed', (paint: number) => paint === 1],
  ['every part failed', () => true],
])('paints with workers (%s) the layer painted here, and its raster takes an edit after as one painted here', async (_, fails) => {
  const edited = moves.map((m, i) => (i === 3 ? { ...m, to: { x: 36, z: -70 } } : m));
  const before = new MovesHandle(moves);
  const after = new MovesHandle(edited);
  const W = 120, H = 90;
  const o: StrokeOptions = { channel: 1, signs: { xSign: 1, zSign: 1, zAdd: 0 }, view: { scale: 1, tx: 100, ty: 60 }, w: W, h: H, step: 0 };
  const below = (ctx: CanvasRenderingContext2D) => ctx.fillRect(50, 40, 3, 3);
  const pool = new WorkerBandPool(3, coreCompiled()!, threadWorkers(fails));
  await vi.waitFor(() => expect(pool.ready).toBe(true));
  const layerOf = (handle: MovesHandle, sliced: boolean, first?: PixelBox) => {
    const pixels = new PathPixels(() => pool);
    const layer = pixelCanvas();
    layer.width = W;
    layer.height = H;
    return { pixels, layer, steps: pixels.paintWhole(layer.getContext(), W, H, [{ moves: handle, options: o }], false, below, 'owner', sliced, first) };
  };
  try {
    const fresh = layerOf(after, false);
    await run(fresh.steps);
    const painted = layerOf(before, true, { x0: 30, y0: 20, x1: 90, y1: 70 });
    await run(painted.steps);
    expect(painted.pixels.owner).toBe('owner');
    const once = layerOf(before, false);
    await run(once.steps);
    expect(Buffer.from(painted.layer.data).equals(Buffer.from(once.layer.data))).toBe(true);
    // The edit: one move replaced, taken away from the raster and added anew.
    const edit = [{ before, beforeOptions: { ...o, begin: 3, end: 4 }, after, afterOptions: { ...o, begin: 3, end: 4 } }];
    while (!painted.pixels.replace(painted.layer.getContext(), edit, false).next().done);
    expect(Buffer.from(painted.layer.data).equals(Buffer.from(fresh.layer.data))).toBe(true);
    for (const l of [fresh, painted, once]) l.pixels.free();
  } finally {
    before.free();
    after.free();
  }
});

it('waits for the workers starting, ends them a while after their last picture (never during one) and starts new ones for the next: the same pictures', async () => {
  const IDLE = 300;
  const handle = new MovesHandle(moves);
  const W = 120, H = 90;
  const o: StrokeOptions = { channel: 1, signs: { xSign: 1, zSign: 1, zAdd: 0 }, view: { scale: 1, tx: 100, ty: 60 }, w: W, h: H, step: 0 };
  const below = (ctx: CanvasRenderingContext2D) => ctx.fillRect(50, 40, 3, 3);
  // The first picture's parts come back long after the workers' idle time.
  const seen = { made: 0, ended: 0, painted: 0 };
  let slow = true;
  const pool = new WorkerBandPool(2, coreCompiled()!, threadWorkers(() => false, seen, () => (slow ? 3 * IDLE : 0)), IDLE);
  const picture = async (sliced: boolean) => {
    const pixels = new PathPixels(() => pool);
    const layer = pixelCanvas();
    layer.width = W;
    layer.height = H;
    await run(pixels.paintWhole(layer.getContext(), W, H, [{ moves: handle, options: o }], false, below, 'owner', sliced, { x0: 30, y0: 20, x1: 90, y1: 70 }));
    pixels.free();
    return Buffer.from(layer.data);
  };
  try {
    const once = await picture(false);
    // The first picture waits for the workers starting.
    expect(pool.ready).toBe(false);
    expect(await picture(true), 'painted by workers slower than their idle time').toEqual(once);
    expect(seen, 'no worker ended while it painted').toEqual({ made: 2, ended: 0, painted: 4 });
    slow = false;
    await vi.waitFor(() => expect(seen.ended).toBe(2), { timeout: 2000 });
    expect(pool.ready).toBe(false);
    // The next picture waits for new workers and is theirs.
    expect(await picture(true), 'the first picture after they ended').toEqual(once);
    expect(seen).toEqual({ made: 4, ended: 2, painted: 8 });
    expect(await picture(true), 'the next one').toEqual(once);
    expect(seen).toEqual({ made: 4, ended: 2, painted: 12 });
  } finally {
    handle.free();
  }
});

it('paints a whole picture on the page when the workers have not started a second after it asked', async () => {
  const handle = new MovesHandle(moves);
  const W = 120, H = 90;
  const o: StrokeOptions = { channel: 1, signs: { xSign: 1, zSign: 1, zAdd: 0 }, view: { scale: 1, tx: 100, ty: 60 }, w: W, h: H, step: 0 };
  const silent = () => ({ onmessage: null, onerror: null, onmessageerror: null, postMessage() {}, terminate() {} }) as unknown as Worker;
  const pool = new WorkerBandPool(2, coreCompiled()!, silent);
  const picture = async (sliced: boolean) => {
    const pixels = new PathPixels(() => pool);
    const layer = pixelCanvas();
    layer.width = W;
    layer.height = H;
    await run(pixels.paintWhole(layer.getContext(), W, H, [{ moves: handle, options: o }], false, () => {}, 'owner', sliced));
    pixels.free();
    return Buffer.from(layer.data);
  };
  try {
    expect(await picture(true)).toEqual(await picture(false));
  } finally {
    handle.free();
  }
});
