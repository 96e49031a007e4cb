// The path layer of a long program is painted a slice at a time on a canvas
// of its own: until the new picture is complete, frames get the last
// complete one, untouched.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { ViewMove } from '../core/view';
import { fakeCanvas } from './fakeCanvas.test-util';
import { MoveHandles } from './moveHandles';
import { PathLayer, type ViewFrame } from './pathLayer';
import type { PaintJobClock } from './paintJob';
import { PROGRESSIVE_MOVES, type ToolpathCanvasProps } from './viewProps';

beforeAll(() => {
  vi.stubGlobal('document', { createElement: () => fakeCanvas() });
  vi.stubGlobal('ImageData', class {
    constructor(public data: Uint8ClampedArray, public width: number, public height: number) {}
  });
});
afterAll(() => vi.unstubAllGlobals());

// Tasks queue up and run only when the test says so; time moves on a unit per reading.
function manualClock() {
  let t = 0;
  const queue: (() => void)[] = [];
  const clock: PaintJobClock = {
    now: () => t++,
    later: (fn) => {
      queue.push(fn);
      return () => {
        const i = queue.indexOf(fn);
        if (i >= 0) queue.splice(i, 1);
      };
    },
  };
  return { clock, runOne: () => queue.shift()?.(), pending: () => queue.length };
}

// A zigzag of turning moves, long enough to be painted in slices.
const zigzag = (n: number): ViewMove[] => Array.from({ length: n }, (_, i) => ({
  type: 'G1', from: { x: 20 + (i % 2), z: -i * 0.01 }, to: { x: 20 + ((i + 1) % 2), z: -(i + 1) * 0.01 },
  clockwise: false, toolIndex: 1, lineNumber: i + 1,
}));

const props = (moves: ViewMove[], hiddenTools: ReadonlySet<number> = new Set()): ToolpathCanvasProps => ({
  moves, bounds: { minX: 0, maxX: 25, minZ: -210, maxZ: 5 }, currentStep: 0, selectedMoveIndex: null, onMoveSelect: () => {},
  showGrid: false, hiddenTools, hiddenTypes: new Set(), viewMode: 'all', measureActive: false, onMeasure: () => {},
});

describe('path layer', () => {
  it('keeps the last complete picture until a new one is complete', () => {
    const { clock, runOne, pending } = manualClock();
    let dirty = 0;
    const handles = new MoveHandles();
    const layer = new PathLayer(
      { handles, markDirty: () => dirty++, pruneToShown: () => {}, settling: () => false },
      { sliceClock: clock, surface: () => { const c = fakeCanvas(); return { canvas: c as unknown as HTMLCanvasElement, ctx: c.getContext() }; }, idle: () => () => {} },
    );
    const f: ViewFrame = { view: { scale: 2, tx: 300, ty: 100 }, w: 400, h: 200, light: false };
    const moves = zigzag(PROGRESSIVE_MOVES);
    const first = props(moves);
    try {
      // No picture yet while the first one is painted.
      expect(layer.frame(first, f, false)).toBeNull();
      runOne();
      expect(pending(), 'painted in more than one slice').toBeGreaterThan(0);
      expect(layer.frame(first, f, false)).toBeNull();
      while (pending()) runOne();
      expect(dirty).toBeGreaterThan(0);
      const shown = layer.frame(first, f, false)!;
      expect(shown).not.toBeNull();
      expect(layer.change).toBeNull();

      // Another picture (a tool hidden): every frame until it is done gets
      // the last one, on whose canvas nothing is painted meanwhile.
      const next = props(moves, new Set([1]));
      const log = (shown.canvas as unknown as { log: string[] }).log;
      const painted = log.length;
      expect(layer.frame(next, f, false)).toBe(shown);
      runOne();
      expect(pending()).toBeGreaterThan(0);
      expect(layer.frame(next, f, false)).toBe(shown);
      expect(log.length).toBe(painted);
      while (pending()) runOne();
      const done = layer.frame(next, f, false)!;
      expect(done).not.toBe(shown);
      expect(done.key).toEqual(layer.key(next, f.view.scale, f.light));
    } finally {
      layer.free();
      handles.prune([]);
    }
  });
});
