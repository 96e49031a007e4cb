import { describe, expect, it } from 'vitest';
import { dropChannelOverrides, splitChannelOverrides } from './overrides';

describe('cost overrides', () => {
  const map = { 'ch1:T0101': { numEdges: 2 }, 'ch2:T0101': { numEdges: 4 }, 'ch2:T02': {}, odd: {}, 'x:T1': {} };
  it('splits by channel and ignores other keys', () => {
    expect(splitChannelOverrides(map)).toEqual({ ch1: { T0101: { numEdges: 2 } }, ch2: { T0101: { numEdges: 4 }, T02: {} } });
  });
  it('drops one channel', () => {
    expect(Object.keys(dropChannelOverrides(map, 1))).toEqual(['ch2:T0101', 'ch2:T02', 'odd', 'x:T1']);
    expect(Object.keys(dropChannelOverrides(map, 2))).toEqual(['ch1:T0101', 'odd', 'x:T1']);
  });
});
