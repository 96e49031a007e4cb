import { describe, expect, it } from 'vitest';
import { diffArrays } from 'diff';
import { callCore } from './runtime';
import {
  buildDiffRows, buildPathCompareRows, diffSpans, formatProgram, parseDecimalInput, removeProgramSpaces,
  renumberProgram, stripNNumbers, translateProgram,
} from './tools';

describe('text tools through the core', () => {
  it('fills missing options with defaults and takes selectedLines as an array', () => {
    expect(translateProgram('G1 X40 Z-20 F0.2', { offsetX: 10, offsetZ: -5 })).toBe('G1 X50. Z-25. F0.2');
    expect(translateProgram('G1 X1\nG1 X2', { offsetX: 1, selectionOnly: true, selectedLines: [2] })).toBe('G1 X1\nG1 X3.');
    expect(renumberProgram('G0\nG1')).toBe('N10 G0\nN20 G1');
    expect(stripNNumbers('N10 G0\nN20 G71 P10 Q20\nN30 X1', {})).toEqual({ text: 'N10 G0\nN20 G71 P10 Q20\nX1', keptReferenced: 2 });
    expect(removeProgramSpaces('G1   X1', { mode: 'all' }).text).toBe('G1X1');
    // Siemens keeps the blanks between words; a result that would move differently is refused.
    expect(removeProgramSpaces('DEF REAL  A\nG1  X10 Z5', { mode: 'all', dialect: 'siemens' })).toEqual({ text: 'DEF REAL A\nG1 X10 Z5', refusedAt: 0 });
    expect(removeProgramSpaces('G0 X40 Z5\nG1 X2 = 5', { mode: 'all', dialect: 'siemens' })).toEqual({ text: 'G0 X40 Z5\nG1 X2 = 5', refusedAt: 2 });
    expect(callCore('removeProgramSpaces', ['G0 X40 Z5\nG1 X2 = 5', { mode: 'all', dialect: 'siemens' }])).toEqual({ text: 'G0 X40 Z5\nG1 X2 = 5', refusedAt: 2 });
    expect(formatProgram('g1x5', { decimalPlaces: 1 })).toBe('G1 X5.0');
    expect(parseDecimalInput('1,5')).toBe(1.5);
    // The typed road and the JSON exports agree.
    const program = 'N5 g1x.5 Z-1 (Ö  X)\nG71 P5 Q5\n  T="A  B"';
    expect(translateProgram(program, { offsetX: 2 })).toBe(callCore('translateProgram', [program, { offsetX: 2 }]));
    expect(formatProgram(program)).toBe(callCore('formatProgram', [program, {}]));
    expect(stripNNumbers(program)).toEqual(callCore('stripNNumbers', [program, {}]));
    // A long text with characters beyond ASCII takes the encoder's road.
    const long = Array.from({ length: 400 }, (_, i) => `N${i} G1 X${i}.5 (Ø ${i} — 🔧)`).join('\n');
    expect(formatProgram(long)).toBe(callCore('formatProgram', [long, {}]));
    const rows = buildDiffRows(long, long.replace('N7 ', 'N8 '), false);
    expect([rows.modified, rows.rows.length]).toEqual([1, 1200]);
  });

  it('keeps the text after a NUL byte both ways, short and long', () => {
    for (const text of ['G0 X1\n(A\u0000B)\nG1 Z-1\nM30', 'G0 X1\n(\u0000)\n'.repeat(1000) + 'M30']) {
      const lines = text.split('\n').length;
      expect(removeProgramSpaces(text).text.split('\n').length).toBe(lines);
      expect(formatProgram(text).split('\n').length).toBe(lines);
      expect(renumberProgram(text).split('\n').length).toBe(lines);
    }
    const d = buildDiffRows('A\nB\u0000C\nD', 'A\nB\u0000X\nD', false);
    expect([d.modified, d.rows.length]).toEqual([1, 9]);
  });

  it('rejects options of the wrong shape with an error, not a trap', () => {
    expect(() => translateProgram('G1', { arcType: 'sideways' as never })).toThrow(/arcType/);
    expect(() => formatProgram('G1', { decimalPlaces: 'x' as never })).toThrow();
  });

  it('gives rows, path lines and spans', () => {
    const d = buildDiffRows('A\nB\nC', 'A\nX\nC\nD', false);
    expect({ ...d, rows: Array.from(d.rows) }).toEqual({ added: 1, removed: 0, modified: 1, rows: [0, 0, 0, 3, 1, 1, 0, 2, 2, 2, -1, 3] });
    // The typed rows and the JSON export agree.
    expect(callCore('buildDiffRows', ['N1 A\nB\nÖ', 'N2 A\nC\nÖ\n', true])).toEqual({
      ...buildDiffRows('N1 A\nB\nÖ', 'N2 A\nC\nÖ\n', true),
      rows: Array.from(buildDiffRows('N1 A\nB\nÖ', 'N2 A\nC\nÖ\n', true).rows),
    });
    expect(buildPathCompareRows('A\nB\nC', 'A\nC\nD', false)).toEqual({ left: [2], right: [3] });
    expect(diffSpans('N10 G1', 'N20 G1')).toEqual([
      { text: 'N', type: 'same' }, { text: '1', type: 'removed' }, { text: '2', type: 'added' }, { text: '0 G1', type: 'same' },
    ]);
  });

  it('finds as few changed lines as the diff package on random texts', () => {
    let seed = 12345;
    const rand = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const words = ['G0 X1', 'G1 Z-2', 'M30', '', 'N10', 'X5'];
    for (let round = 0; round < 300; round++) {
      const left = Array.from({ length: rand(25) }, () => words[rand(words.length)]);
      const right = Array.from({ length: rand(25) }, () => words[rand(words.length)]);
      const d = buildDiffRows(left.join('\n'), right.join('\n'), false);
      // Lines as the core counts them: a final line break adds none.
      const split = (t: string) => (t === '' ? [] : (t.endsWith('\n') ? t.slice(0, -1) : t).split('\n'));
      const l = split(left.join('\n'));
      const r = split(right.join('\n'));
      let expected = 0;
      for (const part of diffArrays(l, r)) if (part.added || part.removed) expected += part.count ?? part.value.length;
      expect(d.added + d.removed + 2 * d.modified, `${JSON.stringify(l)} / ${JSON.stringify(r)}`).toBe(expected);
    }
  });
});
