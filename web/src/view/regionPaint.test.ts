// A region's strokes are handed to the canvas in the paths the whole layer's
// strokes are: the core's grouping of a region agrees with the painter's.
import { describe, expect, it } from 'vitest';
import {
  buildRegionStrokes, buildRegionStrokeSteps, changeRegion, changeRegionSteps, buildStrokeSteps, buildStrokes, MovesHandle, type StrokeOptions, type ViewMove,
} from '../core/view';
import { paintAtOnce, paintStrokes } from './render';

// A context that records the paths handed to it: each stroke call with its points.
function pathRecorder() {
  const strokes: string[] = [];
  let path: string[] = [];
  const ctx = {
    beginPath: () => {
      path = [];
    },
    moveTo: (x: number, y: number) => path.push(`M${x},${y}`),
    lineTo: (x: number, y: number) => path.push(`L${x},${y}`),
    stroke() {
      strokes.push(`${ctx.strokeStyle} ${ctx.lineWidth} ${path.join(' ')}`);
    },
    closePath: () => path.push('Z'),
    fill: () => strokes.push(`fill ${path.join(' ')}`),
    setLineDash: () => {},
    strokeStyle: '',
    fillStyle: '',
    lineWidth: 1,
  };
  return { ctx: ctx as unknown as CanvasRenderingContext2D, strokes };
}

// Turning-like passes: feeds joined into long contours with arcs, rapids back,
// two tools, a reference leg at the end.
function passes(n: number): ViewMove[] {
  const out: ViewMove[] = [];
  let from = { x: 40, z: 2 };
  for (let i = 0; i < n; i++) {
    const k = i % 40;
    const to = k === 0 ? { x: 40 - (i % 400) / 20, z: 2 } : { x: from.x + (k % 3 === 0 ? 0.5 : 0), z: from.z - 0.7 };
    const arc = k % 9 === 4;
    out.push({
      type: k === 0 ? 'G0' : arc ? 'G2' : 'G1', from, to, clockwise: arc, toolIndex: i < n / 2 ? 1 : 2, lineNumber: i + 1,
      ...(arc ? { center: { x: from.x + 3, z: (from.z + to.z) / 2 }, radius: Math.hypot(3, (from.z - to.z) / 2) } : {}),
    });
    from = to;
  }
  out.push({ type: 'G28', from, to: { x: 80, z: from.z }, clockwise: false, toolIndex: 2, lineNumber: n + 1 });
  return out;
}

describe('strokes of a region', () => {
  it('hand the canvas the whole layer\'s paths, and of a small region those that reach into it', () => {
    const handle = new MovesHandle(passes(3000));
    try {
      const o = { channel: 1 as const, signs: { xSign: 1, zSign: 1, zAdd: 0 }, view: { scale: 6, tx: 900, ty: 500 }, w: 1800, h: 960, step: 0 };
      const whole = pathRecorder();
      paintStrokes(whole.ctx, buildStrokes(handle, o), false);
      // Built a part at a time: the same paths.
      const stepped = pathRecorder();
      let parts = 0;
      for (const _ of buildStrokeSteps(handle, o, 500)) parts++;
      paintStrokes(stepped.ctx, paintAtOnce(buildStrokeSteps(handle, o, 500)), false);
      expect(parts).toBeGreaterThan(3);
      expect(stepped.strokes).toEqual(whole.strokes);
      const all = pathRecorder();
      paintStrokes(all.ctx, buildRegionStrokes(handle, o, { x0: -1e6, y0: -1e6, x1: 1e6, y1: 1e6 }), false);
      expect(whole.strokes.length).toBeGreaterThan(50);
      expect(all.strokes).toEqual(whole.strokes);

      // A small region: some of the whole layer's stroke calls, whole and in order.
      const part = pathRecorder();
      paintStrokes(part.ctx, buildRegionStrokes(handle, o, { x0: 700, y0: 300, x1: 760, y1: 340 }), false);
      expect(part.strokes.length).toBeGreaterThan(0);
      expect(part.strokes.length).toBeLessThan(whole.strokes.length);
      let at = 0;
      for (const s of whole.strokes) if (s === part.strokes[at]) at++;
      expect(at).toBe(part.strokes.length);
    } finally {
      handle.free();
    }
  });
  it('built a part at a time, are the strokes built at once', () => {
    const handle = new MovesHandle(passes(3000));
    try {
      const base: StrokeOptions = { channel: 1, signs: { xSign: 1, zSign: 1, zAdd: 0 }, view: { scale: 6, tx: 900, ty: 500 }, w: 1800, h: 960, step: 0 };
      const cases: [string, StrokeOptions, { x0: number; y0: number; x1: number; y1: number }][] = [
        ['a small box', base, { x0: 700, y0: 300, x1: 760, y1: 340 }],
        ['everything, executed moves and highlighted lines', { ...base, step: 1200, highlightedLines: [50, 51, 52, 2400] }, { x0: -1e6, y0: -1e6, x1: 1e6, y1: 1e6 }],
        ['a hidden tool', { ...base, hiddenTools: [1] }, { x0: 0, y0: 0, x1: 1800, y1: 600 }],
      ];
      for (const [, o, region] of cases) {
        const once = buildRegionStrokes(handle, o, region);
        expect(once.batches.length).toBeGreaterThan(0);
        for (const count of [7, 500, 5000]) {
          let parts = 0;
          const steps = buildRegionStrokeSteps(handle, o, region, count);
          let r = steps.next();
          for (; !r.done; r = steps.next()) parts++;
          expect(parts).toBe(Math.ceil(3001 / count) - 1);
          expect(r.value).toEqual(once);
        }
      }
      // A build given up half way leaves the next one as it would be.
      const given = buildRegionStrokeSteps(handle, base, cases[0][2], 100);
      given.next();
      given.next();
      given.return(undefined as never);
      expect(paintAtOnce(buildRegionStrokeSteps(handle, base, cases[0][2], 100))).toEqual(buildRegionStrokes(handle, base, cases[0][2]));
    } finally {
      handle.free();
    }
  });
  it('found a part at a time, is the change region found at once', () => {
    const before = passes(3000);
    const after = before.slice();
    after.splice(1500, 1, { ...before[1500], to: { x: before[1500].to.x + 2, z: before[1500].to.z } });
    const [a, b] = [new MovesHandle(before), new MovesHandle(after)];
    try {
      const o: StrokeOptions = { channel: 1, signs: { xSign: 1, zSign: 1, zAdd: 0 }, view: { scale: 6, tx: 900, ty: 500 }, w: 1800, h: 960, step: 0 };
      const once = changeRegion(a, b, o);
      expect(once.box).not.toBeNull();
      for (const count of [7, 5000]) expect(paintAtOnce(changeRegionSteps(a, b, o, count))).toEqual(once);
    } finally {
      a.free();
      b.free();
    }
  });
});
