// The grid layer is painted once for a scale and shifted by a pan within its
// margin; while the wheel turns it gives nothing (stretched thin lines would
// blur), and a settled new scale paints it again.
import { describe, expect, it } from 'vitest';
import { fakeCanvas, type FakeCanvas } from './fakeCanvas.test-util';
import { GridLayer } from './gridLayer';
import type { ViewFrame } from './pathLayer';

describe('grid layer', () => {
  it('paints again only for a new scale, a pan past its margin or a new background, never while the wheel turns', () => {
    const made: FakeCanvas[] = [];
    const grid = new GridLayer(() => {
      const c = fakeCanvas();
      made.push(c);
      return { canvas: c as unknown as HTMLCanvasElement, ctx: c.getContext() };
    });
    const painted = () => made.reduce((n, c) => n + c.log.length, 0);
    const at = (scale: number, tx: number): ViewFrame => ({ view: { scale, tx, ty: 100 }, w: 400, h: 200, light: false });
    const first = grid.frame(at(2, 0), true, '#000', false)!;
    const base = painted();
    expect(base).toBeGreaterThan(0);
    const cases: [string, ViewFrame, string, boolean, 'same' | 'none' | 'new'][] = [
      ['a pan within the margin', at(2, 150), '#000', false, 'same'],
      ['the wheel turning', at(3, 150), '#000', true, 'none'],
      ['the wheel settled', at(3, 150), '#000', false, 'new'],
      ['a pan past the margin', at(3, 800), '#000', false, 'new'],
      ['another background', at(3, 800), '#fff', false, 'new'],
    ];
    let shown = first;
    for (const [note, f, background, settling, want] of cases) {
      const before = painted();
      const got = grid.frame(f, true, background, settling);
      if (want === 'same') expect(got, note).toBe(shown);
      if (want === 'none') expect(got, note).toBeNull();
      if (want === 'new') expect(got, note).not.toBe(shown);
      expect(painted() > before, note).toBe(want === 'new');
      if (got) shown = got;
    }
    // One canvas throughout: a new picture repaints the layer's own.
    expect(made).toHaveLength(1);
  });
});

describe('a large grid layer', () => {
  // A view whose layer, margin and all, is past the size painted at once.
  const big = (tx: number, light = false): ViewFrame => ({ view: { scale: 2, tx, ty: 100 }, w: 800, h: 600, light });
  const setUp = () => {
    const canvas = fakeCanvas();
    const tasks: (() => void)[] = [];
    let ready = 0;
    const grid = new GridLayer(
      () => ({ canvas: canvas as unknown as HTMLCanvasElement, ctx: canvas.getContext() }),
      (fn) => {
        tasks.push(fn);
        return () => tasks.splice(tasks.indexOf(fn), 1);
      },
      () => ready++,
    );
    const strokes = () => canvas.log.filter((l) => l.startsWith('stroke') || l.startsWith('fillRect'));
    return { canvas, tasks, grid, strokes, ready: () => ready };
  };

  it('paints the same operations as at once, one a task, while the frames wait', () => {
    const once = fakeCanvas();
    const whole = new GridLayer(() => ({ canvas: once as unknown as HTMLCanvasElement, ctx: once.getContext() }));
    expect(whole.frame(big(0), true, '#000', false, true)).not.toBe('pending');
    const { canvas, tasks, grid, ready } = setUp();
    expect(grid.frame(big(0), true, '#000', false)).toBe('pending');
    expect(canvas.log).toHaveLength(0);
    // Frames before it is done wait, a pan or a wheel turn among them.
    expect(grid.frame(big(0), true, '#000', false)).toBe('pending');
    expect(grid.frame(big(40), true, '#000', false)).toBe('pending');
    let n = 0;
    while (tasks.length) {
      tasks.shift()!();
      n++;
    }
    expect(n).toBe(3);
    expect(ready()).toBe(1);
    const painting = (log: string[]) => log.filter((l) => !l.startsWith('getImageData'));
    expect(painting(canvas.log)).toEqual(painting(once.log));
    const layer = grid.frame(big(40), true, '#000', false);
    expect(layer).toBe(grid.shown);
    expect(layer && layer !== 'pending' && layer.canvas.width).toBe(800 + 2 * 400);
  });

  it('starts again for another picture, and paints at once when asked', () => {
    const { tasks, grid, strokes, ready } = setUp();
    grid.frame(big(0), true, '#000', false);
    tasks.shift()!();
    // The theme changes before the layer is done: the old painting stops.
    expect(grid.frame(big(0, true), true, '#000', false)).toBe('pending');
    expect(tasks).toHaveLength(1);
    const before = strokes().length;
    const layer = grid.frame(big(0, true), true, '#000', false, true);
    expect(layer).not.toBe('pending');
    expect(tasks).toHaveLength(0);
    expect(strokes().length - before).toBe(3);
    expect(ready()).toBe(0);
  });
});
