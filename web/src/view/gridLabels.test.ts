import { describe, expect, it } from 'vitest';
import { paintGridLabels } from './render';

// The texts a 2-D context is asked to draw, its text 7 px per character wide.
function textContext() {
  const drawn: string[] = [];
  const ctx = {
    measureText: (s: string) => ({ width: 7 * s.length }),
    fillText: (s: string) => void drawn.push(s),
    fillRect: () => undefined,
  } as unknown as CanvasRenderingContext2D;
  return { ctx, drawn };
}

const H = 400;
const z = (pixel: number, text: string) => ({ pixel, text, value: 0 });
const x = (pixel: number, text: string) => ({ pixel, text, value: 0 });

describe('grid labels', () => {
  it.each([
    // An X label low enough to reach the Z labels' band, beside a Z label at the left: left out.
    { name: 'over a Z label', zs: [z(20, '-20.0'), z(200, '0.00')], xs: [x(H - 8, 'Ø-10.0'), x(H - 100, 'Ø10.0')], x: ['Ø10.0'] },
    // The same X label with the nearest Z label far to its right: drawn.
    { name: 'beside the Z labels', zs: [z(200, '0.00')], xs: [x(H - 8, 'Ø-10.0')], x: ['Ø-10.0'] },
    // Just clear of the band (its box ends 2 px below the line, the band starts 15 px above the bottom).
    { name: 'above the band', zs: [z(20, '-20.0')], xs: [x(H - 18, 'Ø-10.0')], x: ['Ø-10.0'] },
  ])('draws every Z label and the X labels not $name', ({ zs, xs, x: shown }) => {
    const { ctx, drawn } = textContext();
    paintGridLabels(ctx, { z: zs, x: xs }, H, false);
    expect(drawn).toEqual([...zs.map((l) => l.text), ...shown]);
  });
});
