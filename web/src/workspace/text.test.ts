import { describe, expect, it } from 'vitest';
import { clampPairs, dropSide, gutterWidth, mapAlignedEdit, SETUP_SHEET_KEY, writeSetupSheetInput } from './text';
import { TokenCache } from './highlight';

describe('gutter width', () => {
  it.each([
    [1, 36], [9, 36], [99, 36], [999, 40], [1000, 48], [100000, 64],
  ])('%i rows -> %i px', (rows, px) => expect(gutterWidth(rows)).toBe(px));
});

describe('aligned edits back into the program', () => {
  // K1 program a,b,c shown with two filler rows before c.
  const program = 'a\nb\nc';
  const shown = 'a\nb\n\n\nc';
  const map = [1, 2, null, null, 3];

  it('changes exactly the edited lines when the rows stay', () => {
    expect(mapAlignedEdit(shown, 'a\nbX\n\n\ncY', map, program)).toEqual({ program: 'a\nbX\ncY', map });
  });

  it('drops text typed on a filler row', () => {
    expect(mapAlignedEdit(shown, 'a\nb\nzz\n\nc', map, program).program).toBe(program);
  });

  it('keeps every other line when a line break adds a row', () => {
    const r = mapAlignedEdit(shown, 'a\nb1\nb2\n\n\nc', map, program);
    expect(r.program).toBe('a\nb1\nb2\nc');
    expect(r.map).toEqual([1, 2, 3, null, null, 4]);
  });

  it('joins rows without losing or repeating lines', () => {
    const r = mapAlignedEdit(shown, 'ab\n\n\nc', map, program);
    expect(r.program).toBe('ab\nc');
    expect(r.map).toEqual([1, null, null, 2]);
  });

  it('makes a line break on a filler row a program line that keeps what is typed on it', () => {
    // Enter at the end of the first filler row (row 3).
    const broken = mapAlignedEdit(shown, 'a\nb\n\n\n\nc', map, program, { head: 2, tail: 2 });
    expect(broken.program).toBe('a\nb\n\nc');
    expect(broken.map).toEqual([1, 2, null, 3, null, 4]);
    const typed = mapAlignedEdit('a\nb\n\n\n\nc', 'a\nb\n\nG4\n\nc', broken.map, broken.program);
    expect(typed.program).toBe('a\nb\nG4\nc');
  });

  it('puts a multi-line paste on a filler row after the line above it', () => {
    const r = mapAlignedEdit(shown, 'a\nb\nx\ny\n\nc', map, program);
    expect(r.program).toBe('a\nb\nx\ny\nc');
    expect(r.map).toEqual([1, 2, 3, 4, null, 5]);
  });

  it('edits a map that shows a line twice (pairs out of order) without repeating it', () => {
    // K2 line 2 shown again on a later row.
    const r = mapAlignedEdit('p\nq\nr\nq', 'p\nq\nr\nq\nnew', [1, 2, 3, 2], 'p\nq\nr');
    // The new row follows the line shown above it; q stays once.
    expect(r.program).toBe('p\nq\nnew\nr');
  });
});

describe('sync pairs of an older text', () => {
  it('keeps only pairs whose lines exist now', () => {
    expect(clampPairs([[1, 1], [3, 9], [5, 2]], 4, 8)).toEqual([[1, 1]]);
  });
});

describe('drop side', () => {
  it.each([
    [100, true, 'k1'], [499, true, 'k1'], [500, true, 'k2'], [900, true, 'k2'], [900, false, 'k1'],
  ] as const)('x %i, two channels %s -> %s', (x, two, side) => expect(dropSide(x, 0, 1000, two)).toBe(side));
  it('counts from the workspace left edge', () => expect(dropSide(700, 400, 400, true)).toBe('k2'));
});

describe('setup sheet hand-over', () => {
  class Store {
    data = new Map<string, string>();
    constructor(readonly quota: number) {}
    removeItem(k: string) {
      this.data.delete(k);
    }
    setItem(k: string, v: string) {
      const used = [...this.data].reduce((n, [key, val]) => n + (key === k ? 0 : val.length), 0);
      if (used + v.length > this.quota) throw new DOMException('full', 'QuotaExceededError');
      this.data.set(k, v);
    }
  }

  it('writes compact JSON in place of the old record', () => {
    const s = new Store(1000);
    s.setItem(SETUP_SHEET_KEY, 'old');
    expect(writeSetupSheetInput(s, { rawK1: 'G0', movesK1: [] })).toBe(true);
    expect(s.data.get(SETUP_SHEET_KEY)).toBe('{"rawK1":"G0","movesK1":[]}');
  });

  it('takes a text written elsewhere; a writer that fails leaves no previous program', () => {
    const s = new Store(1000);
    expect(writeSetupSheetInput(s, () => '{"rawK1":"G1"}')).toBe(true);
    expect(s.data.get(SETUP_SHEET_KEY)).toBe('{"rawK1":"G1"}');
    expect(writeSetupSheetInput(s, () => {
      throw new Error('no hand-over');
    })).toBe(false);
    expect(s.data.has(SETUP_SHEET_KEY)).toBe(false);
  });

  it('fails without leaving the previous program behind', () => {
    const s = new Store(20);
    s.setItem(SETUP_SHEET_KEY, 'previous program');
    expect(writeSetupSheetInput(s, { rawK1: 'x'.repeat(100) })).toBe(false);
    expect(s.data.has(SETUP_SHEET_KEY)).toBe(false);
  });

  it('frees the old record first so a record that fits only alone is written', () => {
    const s = new Store(40);
    s.setItem(SETUP_SHEET_KEY, 'y'.repeat(30));
    // The store counts the old value until it is removed.
    s.setItem = function (k: string, v: string) {
      const used = [...this.data].reduce((n, [, val]) => n + val.length, 0);
      if (used + v.length > this.quota) throw new DOMException('full', 'QuotaExceededError');
      this.data.set(k, v);
    };
    expect(writeSetupSheetInput(s, { rawK1: 'z'.repeat(20) })).toBe(true);
  });
});

describe('highlight cache', () => {
  it('stays within its limit and tokenises only lines it does not hold', () => {
    const cache = new TokenCache(3);
    const asked: string[][] = [];
    const tokenize = (lines: string[]) => {
      asked.push(lines);
      return lines.map((l) => [10, l.length]);
    };
    cache.tokens(['a', 'b', 'a'], tokenize);
    cache.tokens(['b', 'c', 'd', 'e'], tokenize);
    expect(asked).toEqual([['a', 'b'], ['c', 'd', 'e']]);
    expect(cache.size).toBe(3);
    expect(cache.tokens(['e'], tokenize)).toEqual([[10, 1]]);
    expect(asked).toHaveLength(2);
  });
});
