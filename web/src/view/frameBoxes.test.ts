// A partial frame repaints boxes that hold whole every overlay reaching into
// them: the browser smooths a curve cut by a clip otherwise, inside it too.
import { describe, expect, it } from 'vitest';
import { frameBoxes } from './frameBoxes';

const box = (x0: number, y0: number, x1: number, y1: number) => ({ x0, y0, x1, y1 });

describe('frame boxes', () => {
  it('grow to hold the overlays they reach into, and only those', () => {
    const cases: [string, Parameters<typeof frameBoxes>, ReturnType<typeof frameBoxes>][] = [
      // The tool marker across the right edge of an edit's region.
      ['an overlay across an edge', [[box(674, 241, 702, 272)], [box(668.8, 221.3, 841.8, 283.3)], 1000, 800], [box(668, 221, 842, 284)]],
      ['an overlay inside', [[box(600, 200, 700, 300)], [box(650.5, 250.5, 660.5, 260.5)], 1000, 800], [box(600, 200, 700, 300)]],
      ['an overlay that only touches the edge', [[box(600, 200, 700, 300)], [box(700, 250, 720, 260), null], 1000, 800], [box(600, 200, 700, 300)]],
      // The grown box reaches the second overlay, which then belongs to it as well.
      ['overlays in a chain', [[box(100, 100, 120, 120)], [box(110, 110, 140, 130), box(135, 125, 160, 150)], 1000, 800], [box(100, 100, 160, 150)]],
      // Grown into a box next to it: the two are merged.
      ['grown into another box', [[box(100, 100, 140, 140), box(160, 100, 200, 140)], [box(130, 110, 170, 130)], 1000, 800], [box(100, 100, 200, 140)]],
      // Beyond the canvas edge the overlay is held as far as the canvas goes.
      ['an overlay past the canvas edge', [[box(960, 10, 990, 30)], [box(980, 0, 1020, 20)], 1000, 800], [box(960, 0, 1000, 30)]],
      ['grown past the share a partial frame may take', [[box(0, 0, 10, 10)], [box(5, 5, 900, 700)], 1000, 800], null],
    ];
    for (const [note, args, want] of cases) expect(frameBoxes(...args), note).toEqual(want);
  });
});
