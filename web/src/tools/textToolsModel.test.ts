import { afterEach, describe, expect, it } from 'vitest';
import {
  clampTranslatePosition, linesFor, openingScope, readIntField, readTranslateStart, selectedLineNumbers, translateSummary,
} from './textToolsModel';

const editor = (text: string, from: number, to = from) => ({ text: () => text, selection: () => ({ from, to }) });
const TEXT = 'G0\nG1\nG2\nG3';

function withStorage(entries: Record<string, string>) {
  const map = new Map(Object.entries(entries));
  (globalThis as { localStorage?: unknown }).localStorage = {
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, v),
  };
  return map;
}
afterEach(() => {
  delete (globalThis as { localStorage?: unknown }).localStorage;
});

describe('text tool dialogs', () => {
  it('takes the lines from the selection start to its end', () => {
    const cases: [ReturnType<typeof editor> | null, number[]][] = [
      [null, []],
      [editor(TEXT, 4), []], // a caret is no selection
      [editor(TEXT, 3, 5), [2]],
      [editor(TEXT, 4, 1), [1, 2]], // backwards
      [editor(TEXT, 0, 6), [1, 2, 3]], // ending just after a break takes the next line
      [editor(TEXT, 0, 99), [1, 2, 3, 4]],
    ];
    for (const [e, lines] of cases) expect(selectedLineNumbers(e)).toEqual(lines);
    // "K2" reads K2's editor; K1 and both read K1's.
    expect(linesFor('K2', editor(TEXT, 0, 2), editor(TEXT, 6, 8))).toEqual([3]);
    expect(linesFor('BOTH', editor(TEXT, 0, 2), editor(TEXT, 6, 8))).toEqual([1]);
  });

  it('follows the selections as a dialog opens', () => {
    const sel = editor(TEXT, 0, 2);
    const none = editor(TEXT, 0);
    const base = { channel: 'BOTH' as const, selectionOnly: false };
    expect(openingScope(base, true, none, sel)).toEqual({ channel: 'K2', selectionOnly: true, switched: true });
    expect(openingScope(base, true, sel, none)).toEqual({ channel: 'K1', selectionOnly: true, switched: true });
    expect(openingScope(base, true, sel, sel)).toEqual({ channel: 'BOTH', selectionOnly: true, switched: false });
    expect(openingScope(base, true, none, none)).toEqual({ ...base, switched: false });
    // One channel: a K2 selection does not count, K1's only switches selection-only on.
    expect(openingScope({ channel: 'K1', selectionOnly: false }, false, none, sel)).toEqual({ channel: 'K1', selectionOnly: false, switched: false });
    expect(openingScope({ channel: 'K1', selectionOnly: false }, false, sel, none)).toEqual({ channel: 'K1', selectionOnly: true, switched: false });
  });

  it('opens translate with the remembered texts and channel', () => {
    expect(readTranslateStart(true)).toEqual({ offsetX: '0', offsetZ: '0', selectionOnly: false, channel: 'BOTH' });
    withStorage({ translate_offset_x: '1,5', translate_offset_z: 'abc', translate_only_selected_lines: 'true', translate_channel: 'K2' });
    expect(readTranslateStart(true)).toEqual({ offsetX: '1,5', offsetZ: 'abc', selectionOnly: true, channel: 'K2' });
    expect(readTranslateStart(false).channel).toBe('K1');
    withStorage({ translate_channel: 'k2' });
    expect(readTranslateStart(true).channel).toBe('BOTH');
  });

  it('writes the summary, keeps the window inside and reads the integer fields', () => {
    expect(translateSummary(10, -5)).toBe('X: +10 mm (⌀)\u00a0·\u00a0Z: -5 mm');
    expect(translateSummary(0, 0.25)).toBe('X: +0 mm (⌀)\u00a0·\u00a0Z: +0.25 mm');
    expect(clampTranslatePosition(-5, 900, 1000, 800)).toEqual({ x: 0, y: 740 });
    expect(clampTranslatePosition(900, 10, 1000, 800)).toEqual({ x: 600, y: 10 });
    const ints: [string, number, number, number][] = [['25', 0, 0, 25], ['', 0, 0, 0], ['-3', 0, 0, 0], ['x', 1, 1, 1], ['0', 1, 1, 1], ['7.9', 1, 1, 7]];
    for (const [text, fallback, min, value] of ints) expect(readIntField(text, fallback, min)).toBe(value);
  });
});
