import { describe, expect, it } from 'vitest';
import { callCore, CoreError, jsNumberToString, jsToFixed, setupSheetView } from '.';

describe('wasm core boundary', () => {
  it('writes numbers as String(x) and toFixed do', () => {
    for (const x of [100000, 1e-7, 1e21, -0, 0.1 + 0.2, 123.456]) expect(jsNumberToString(x)).toBe(String(x));
    expect(jsToFixed(0.125, 2)).toBe('0.13');
  });
  it('turns an unknown export into a CoreError', () => {
    expect(() => callCore('noSuchExport', [])).toThrow(CoreError);
  });
  it('refuses what would not fit, with an error, and goes on working', () => {
    // A hand-over of 20,000 nested objects overflowed the module's stack.
    const deep = '{"a":'.repeat(20000) + '1' + '}'.repeat(20000);
    expect(() => setupSheetView(`{"extra":${deep},"rawK1":""}`)).toThrow(/nests deeper than 64 levels/);
    // A JSON reply of a long move list ran the module out of memory.
    const text = 'G0 X0 Z1\nG1 W-1\n' + 'W-1\n'.repeat(250000);
    expect(() => callCore('interpretProgram', [text])).toThrow(/too many moves for a JSON reply: 250001/);
    expect(jsNumberToString(1.5)).toBe('1.5');
  });
});
