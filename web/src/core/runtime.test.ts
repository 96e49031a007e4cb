import { describe, expect, it } from 'vitest';
import { callCore, CoreError, jsNumberToString, jsToFixed, setupSheetView } from '.';
import { coreModule, withUtf8 } from './runtime';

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
  it.each([
    ['empty', ''],
    ['ASCII', 'G0 X1\nLINE\r\n'.repeat(500)],
    ['non-ASCII at the start', 'Ø' + 'a'.repeat(100)],
    ['three-byte units throughout', '€'.repeat(300)],
    // A pair straddles the end of the first try's room (one byte per unit).
    ['a surrogate pair at the edge', 'é'.repeat(5) + '😀' + 'x'.repeat(3)],
    ['lone surrogates', 'a\uD800b\uDC00\uD800€ end\uD800'],
    ['a NUL inside', 'a\u0000b'],
  ])('places %s text as the UTF-8 TextEncoder gives, NUL after', (_, text) => {
    const mod = coreModule();
    const { bytes, nul } = withUtf8(mod, text, (ptr, n) => ({ bytes: mod.HEAPU8.slice(ptr, ptr + n), nul: mod.HEAPU8[ptr + n] }));
    expect(bytes).toEqual(new TextEncoder().encode(text));
    expect(nul).toBe(0);
  });
});
