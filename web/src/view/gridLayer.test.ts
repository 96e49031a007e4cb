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
