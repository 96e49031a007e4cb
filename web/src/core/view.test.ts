import { describe, expect, it } from 'vitest';
import { callCore } from './runtime';
import {
  buildStrokes, changedMoves, cuttingFitBox, cuttingFitBoxStored, describeSnap, fitView, gridSteps, hitTestMove, hitTestStored, makeMeasurement, measurementTexts,
  MovesHandle, NEUTRAL_SLOT, positionOnMove, RasterHandle, SnapIndexHandle, toScreen, toWorld, toolMarkerTail, workpieceFitBox,
  workpieceFitBoxStored, zoomLabel, type RasterStyle, type ViewMove,
} from './view';

const g1 = (z0: number, x0: number, z1: number, x1: number, toolIndex = 0, lineNumber = 1): ViewMove => ({
  type: 'G1', from: { x: x0, z: z0 }, to: { x: x1, z: z1 }, clockwise: false, toolIndex, lineNumber,
});
const K1 = { xSign: 1, zSign: 1, zAdd: 0 };
const view = { scale: 10, tx: 100, ty: 300 };
const none = { tools: [], types: [], channels: [] };

describe('view core boundary', () => {
  it('splices a list from an edit\'s changed moves alone into the edited list, the lines after shifted', () => {
    const list = Array.from({ length: 12 }, (_, i) => g1(-i, 10 + (i % 3), -i - 1, 10 + ((i + 1) % 3), i % 2, i + 1));
    // The lines from `from` on moved down by `shift`.
    const shifted = (moves: ViewMove[], from: number, shift: number) =>
      moves.map((m, i) => (i >= from ? { ...m, lineNumber: m.lineNumber + shift } : m));
    const cases: [string, ViewMove[]][] = [
      ['a move changed', list.map((m, i) => (i === 5 ? { ...m, to: { x: 40, z: -6 } } : m))],
      ['a line put in above the rest', shifted([...list.slice(0, 4), g1(-4, 11, -4.5, 30, 0, 5), ...list.slice(4)], 5, 1)],
      ['two lines taken out', shifted([...list.slice(0, 7), ...list.slice(9)], 7, -2)],
      ['the first move changed', list.map((m, i) => (i === 0 ? { ...m, toolIndex: 3 } : m))],
      ['the last move taken out', list.slice(0, -1)],
    ];
    const before = new MovesHandle(list);
    try {
      for (const [what, edited] of cases) {
        const after = new MovesHandle(edited);
        const c = changedMoves(before, after);
        const spliced = MovesHandle.spliced(before, c, after.bytesOf(c.begin, c.newEnd));
        try {
          expect(spliced.count, what).toBe(after.count);
          expect(new Uint8Array(spliced.bytes()), what).toEqual(new Uint8Array(after.bytes()));
        } finally {
          spliced.free();
          after.free();
        }
      }
    } finally {
      before.free();
    }
  });

  it('maps points as the core does', () => {
    for (const [z, x] of [[0, 0], [-12.5, 3.25], [1e6, -7]]) {
      expect(toScreen(z, x, view)).toEqual(callCore('toScreen', [z, x, view]));
      const p = toScreen(z, x, view);
      expect(toWorld(p.px, p.py, view)).toEqual(callCore('toWorld', [p.px, p.py, view]));
    }
  });

  it('fits, labels and steps', () => {
    expect(fitView(0, 0, -10, 10, 900, 480)).toEqual({ scale: 18, tx: 450, ty: 240 });
    expect(fitView(0, 10, 0, 10, 100, 100).scale).toBeGreaterThan(0);
    expect([50, 3, 150].map(zoomLabel)).toEqual(['5.0×', '0.30×', '15×']);
    expect(gridSteps(600)).toEqual({ coarse: 0.1, fine: 0.02 });
  });

  it('hit tests through JSON and through stored moves alike', () => {
    const k1 = [g1(0, 10, 20, 10)];
    const k2 = [g1(5, -10, 15, -10, 3)];
    const k2Signs = { xSign: -1, zSign: 1, zAdd: 0 };
    const h1 = new MovesHandle(k1);
    const h2 = new MovesHandle(k2);
    try {
      for (const [py, tol] of [[209, 10], [211, 10], [220, 25]] as const) {
        const json = hitTestMove(120, py, k1, k2, view, [], [], [], -1, 0, 1, 1, 1, tol);
        expect(hitTestStored(120, py, h1, h2, view, none, K1, k2Signs, tol)).toEqual(json);
      }
      expect(hitTestStored(200, 200, h1, h2, view, none, K1, k2Signs)).toEqual({ index: 0, channel: 2 });
      expect(hitTestStored(200, 200, h1, h2, view, { ...none, tools: [1003] }, K1, k2Signs)).toEqual({ index: 0, channel: 1 });
    } finally {
      h1.free();
      h2.free();
    }
  });

  it('fits to stored moves as to the same moves sent as JSON', () => {
    const arc: ViewMove = { type: 'G2', from: { x: 20, z: -10 }, to: { x: 20, z: -30 }, clockwise: true, toolIndex: 1, lineNumber: 3, center: { x: 20, z: -20 }, radius: 10 };
    const rapid: ViewMove = { ...g1(5, 80, 5, 40), type: 'G0' };
    const lists: ViewMove[][] = [[], [rapid], [rapid, g1(5, 40, -20, 40), arc], [g1(0, 10, -50, 12), arc]];
    const signs = [K1, { xSign: -1, zSign: 1, zAdd: 120 }, { xSign: 1, zSign: -1, zAdd: 0 }];
    for (const a of lists) {
      for (const b of lists) {
        const ha = a.length > 0 ? new MovesHandle(a) : null;
        const hb = b.length > 0 ? new MovesHandle(b) : null;
        try {
          for (const s1 of signs) {
            expect(cuttingFitBoxStored(ha, s1)).toEqual(cuttingFitBox(a, s1));
            for (const s2 of signs) expect(workpieceFitBoxStored(ha, s1, hb, s2)).toEqual(workpieceFitBox(a, s1, b, s2));
          }
        } finally {
          ha?.free();
          hb?.free();
        }
      }
    }
    expect(cuttingFitBoxStored(null, K1)).toBeNull();
  });

  it('snaps and measures', () => {
    const h = new MovesHandle([g1(-20, 10, 0, 10), g1(0, 10, 0, 30)]);
    const ix = SnapIndexHandle.forMoves(h, null, K1, { xSign: -1, zSign: 1 });
    try {
      const s = ix.find(0.3, 10.6, 1);
      expect(s).toMatchObject({ type: 'endpoint', z: 0, x: 10, channel: 1, entityType: 'G1' });
      expect(describeSnap(s!)).toBe('Endpoint · LINE');
      expect(ix.find(50, 50, 1)).toBeNull();
    } finally {
      ix.free();
      h.free();
    }
    const m = makeMeasurement({ z: 0, x: 10 }, { z: -30, x: 25 }, false);
    expect(measurementTexts(m)).toEqual({ dz: '-30.000', dx: '15.000', dist: '33.541', angle: '153.43°' });
  });

  it('hands only the deciding moves to positionOnMove and the marker label', () => {
    const moves = [g1(5, 25, -20, 25), g1(-20, 25, -20, 30), g1(-20, 30, -40, 30)];
    expect(positionOnMove(moves, 1, 0.5, K1)).toEqual({ z: -20, x: 27.5 });
    expect(positionOnMove(moves, 0, 0.5, K1)).toEqual({ z: 5, x: 25 });
    expect(positionOnMove(moves, 2, 0, { xSign: -1, zSign: -1, zAdd: 300 })).toEqual({ z: 320, x: -30 });
    expect(positionOnMove(moves, 9, 0.5, K1)).toEqual({ z: -40, x: 30 });
    expect(toolMarkerTail(moves, 0)).toBe(' X50.000 Z5.000');
    expect(toolMarkerTail(moves, 2)).toBe(' X60.000 Z-20.000');
  });

  it('batches strokes, with a neutral slot after a tool cancel', () => {
    const h = new MovesHandle([g1(0, 10, 10, 10, 0), g1(10, 10, 20, 10, 0), g1(20, 10, 30, 10, -1)]);
    try {
      const s = buildStrokes(h, { channel: 1, signs: K1, view, w: 900, h: 480, step: 0 });
      expect(s.batches.map((b) => [b.role, b.slot, b.width])).toEqual([['plain', 0, 1.5], ['plain', NEUTRAL_SLOT, 1.5]]);
      // The two joined moves of tool 0 form one polyline.
      expect(Array.from(s.batches[0].points)).toEqual([100, 200, 200, 200, 300, 200]);
      expect(Array.from(s.batches[0].polyStarts)).toEqual([0]);
    } finally {
      h.free();
    }
  });

  it('rasterises strokes in their colours, a changed move taken away and added again as a whole raster has it', () => {
    // Lines through pixel centres (y = 200.5): the middle row is covered whole.
    const centred = { scale: 10, tx: 100, ty: 300.5 };
    // The last move runs back over the one before it.
    const tail = [g1(20, 10, 30, 10, 1), g1(30, 10, 20, 10, 1)];
    const before = new MovesHandle([g1(0, 10, 10, 10, 0), g1(10, 10, 20, 10, 1), ...tail]);
    const after = new MovesHandle([g1(0, 10, 10, 10, 0), g1(10, 10, 20, 12, 1), ...tail]);
    const edited = new RasterHandle(400, 300);
    const whole = new RasterHandle(400, 300);
    try {
      // Step 1: the later moves are pending and faded, translucent.
      const o = { channel: 1 as const, signs: K1, view: centred, w: 400, h: 300, step: 1 };
      const seen: RasterStyle[] = [];
      const colour = (s: RasterStyle) => {
        seen.push(s);
        return s.faded ? 'rgba(255,0,0,0.35)' : '#00ff00';
      };
      edited.add(before, o, 1, colour);
      edited.takeChanged();
      const c = changedMoves(before, after);
      expect(c).toEqual({ begin: 1, oldEnd: 2, newEnd: 2, lineShift: 0 });
      edited.add(before, { ...o, begin: c.begin, end: c.oldEnd }, -1, colour);
      edited.add(after, { ...o, begin: c.begin, end: c.newEnd }, 1, colour);
      whole.add(after, o, 1, colour);
      // Each style asked for its colour once by each raster.
      const styles = [['plain', false, 0], ['plain', true, 1]];
      expect(seen.map((s) => [s.role, s.faded, s.slot])).toEqual([...styles, ...styles]);
      const box = edited.takeChanged()!;
      expect(box.y1 - box.y0).toBeGreaterThan(20);
      const all = { x0: 0, y0: 0, x1: 400, y1: 300 };
      expect(edited.composePixels(all)).toEqual(whole.composePixels(all));
      const pixel = (x: number, y: number) => Array.from(whole.composePixels({ x0: x, y0: y, x1: x + 1, y1: y + 1 }));
      expect(pixel(150, 200)).toEqual([0, 255, 0, 255]);
      // Faded strokes over one another cover their pixels once.
      expect(pixel(350, 200)).toEqual([255, 0, 0, 89]);
      // Where the changed move was, nothing is left.
      expect(pixel(250, 200)).toEqual([0, 0, 0, 0]);
    } finally {
      edited.free();
      whole.free();
      before.free();
      after.free();
    }
  });
});
