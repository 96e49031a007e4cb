import { describe, expect, it } from 'vitest';
import { prepareDoc, takePreparedDoc } from './editor';

describe('an editor document made ahead a slice at a time', () => {
  it.each([
    ['slices cutting lines', 'G0 X1\nG1 Z-2 F0.2\n\nM30\n', 4],
    ['a slice ending at a line end', 'T0101\nG0 X5\n', 6],
    ['a pair of surrogates cut in two', '(\u{1F527})\nG1 X1', 2],
    ['one slice', 'G1 X1', 1 << 18],
  ])('has the lines of the whole text: %s', async (_what, text, slice) => {
    await prepareDoc(text, slice);
    const doc = takePreparedDoc(text);
    expect(doc?.toString()).toBe(text);
    expect(doc?.lines).toBe(text.split('\n').length);
  });
});
