import { describe, expect, it } from 'vitest';
import { callCore, CoreError, jsNumberToString, jsToFixed } from '.';

describe('wasm core boundary', () => {
  it('writes numbers as String(x) and toFixed do', () => {
    for (const x of [100000, 1e-7, 1e21, -0, 0.1 + 0.2, 123.456]) expect(jsNumberToString(x)).toBe(String(x));
    expect(jsToFixed(0.125, 2)).toBe('0.13');
  });
  it('turns an unknown export into a CoreError', () => {
    expect(() => callCore('noSuchExport', [])).toThrow(CoreError);
  });
});
