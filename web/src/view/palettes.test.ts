import { describe, expect, it } from 'vitest';
import { hexWithAlpha, moveColor, NEUTRAL_TOOL_DARK, NEUTRAL_TOOL_LIGHT, TOOL_PALETTE_K2_LIGHT } from './palettes';

const mv = (type: 'G0' | 'G1', toolIndex: number) => ({ type, toolIndex });

describe('move colours', () => {
  it('follows the channel palettes and fading', () => {
    const cases: [ReturnType<typeof mv>, boolean, boolean, boolean, string][] = [
      [mv('G0', 3), false, false, false, '#ef4444'],
      [mv('G0', 3), true, true, false, 'rgba(179,136,255,0.35)'],
      [mv('G0', 0), true, false, true, 'rgba(185,28,28,0.45)'],
      [mv('G1', 0), false, false, false, '#00E5FF'],
      [mv('G1', 9), false, true, true, TOOL_PALETTE_K2_LIGHT[1]],
      [mv('G1', 0), true, false, false, 'rgba(0,229,255,0.35)'],
    ];
    for (const [m, faded, isK2, light, colour] of cases) expect(moveColor(m, faded, isK2, light)).toBe(colour);
  });

  it('draws a move after T0000 in a neutral grey, faded as usual', () => {
    expect(moveColor(mv('G1', -1), false, false, false)).toBe(NEUTRAL_TOOL_DARK);
    expect(moveColor(mv('G1', -1), false, true, true)).toBe(NEUTRAL_TOOL_LIGHT);
    expect(moveColor(mv('G1', -1), true, false, false)).toBe(hexWithAlpha(NEUTRAL_TOOL_DARK, 0.35));
  });
});
