// The pure rules of the text tool dialogs: which lines a tool changes, what
// the translate dialog opens with and remembers, and its live summary.
import { readNumberText } from '../base/number-field';
import { readStorage, writeStorage } from '../base/storage';
import { selectionLines } from '../base/selection';
import type { LineRange } from '../base/editor';

export type ToolChannel = 'K1' | 'K2' | 'BOTH';

/** What the tools read of an editor. */
export interface SelectionSource {
  text(): string;
  selection(): { from: number; to: number };
}

// Exported for its tests, which check it alone; in the page only `linesFor` calls it.
/**
 * The 1-based lines from the one holding the selection start to the one
 * holding its end (a selection ending just after a line break includes the
 * next line); none without an editor or with an empty selection.
 */
export function selectedLineNumbers(editor: SelectionSource | null | undefined): number[] {
  const band = selectionBand(editor);
  if (!band) return [];
  const out: number[] = [];
  for (let n = band.lineStart; n <= band.lineEnd; n++) out.push(n);
  return out;
}

/** The selection as the line band an editor shows frozen while a dialog is open. */
export function selectionBand(editor: SelectionSource | null | undefined): LineRange | null {
  if (!editor) return null;
  const { from, to } = editor.selection();
  return selectionLines(editor.text(), from, to);
}

export const hasSelection = (editor: SelectionSource | null | undefined): boolean => selectionBand(editor) !== null;

/**
 * Channel and selection-only as a dialog opens: any selection switches
 * selection-only on; in two-channel mode a selection in only one editor
 * chooses that channel.
 */
export function openingScope(
  base: { channel: ToolChannel; selectionOnly: boolean },
  is2ch: boolean,
  k1: SelectionSource | null | undefined,
  k2: SelectionSource | null | undefined,
): { channel: ToolChannel; selectionOnly: boolean; switched: boolean } {
  const s1 = hasSelection(k1);
  const s2 = is2ch && hasSelection(k2);
  let { channel, selectionOnly } = base;
  let switched = false;
  if (s1 || s2) {
    selectionOnly = true;
    if (is2ch && s2 && !s1) {
      channel = 'K2';
      switched = true;
    } else if (is2ch && s1 && !s2) {
      channel = 'K1';
      switched = true;
    }
  }
  return { channel, selectionOnly, switched };
}

/** The line set a tool gets: from K2's editor for "K2", else from K1's (one set for both). */
export function linesFor(channel: ToolChannel, k1: SelectionSource | null | undefined, k2: SelectionSource | null | undefined): number[] {
  return selectedLineNumbers(channel === 'K2' ? k2 : k1);
}

export const TRANSLATE_KEYS = {
  channel: 'translate_channel',
  offsetX: 'translate_offset_x',
  offsetZ: 'translate_offset_z',
  onlySelected: 'translate_only_selected_lines',
} as const;

export interface TranslateStart {
  offsetX: string;
  offsetZ: string;
  selectionOnly: boolean;
  channel: ToolChannel;
}

/** The remembered fields; the channel only counts in two-channel mode, anything unknown meaning both. */
export function readTranslateStart(is2ch: boolean): TranslateStart {
  const stored = readStorage(TRANSLATE_KEYS.channel);
  return {
    offsetX: readStorage(TRANSLATE_KEYS.offsetX) ?? '0',
    offsetZ: readStorage(TRANSLATE_KEYS.offsetZ) ?? '0',
    selectionOnly: readStorage(TRANSLATE_KEYS.onlySelected) === 'true',
    channel: !is2ch ? 'K1' : stored === 'K1' || stored === 'K2' || stored === 'BOTH' ? stored : 'BOTH',
  };
}

export const storeTranslateChannel = (c: ToolChannel) => writeStorage(TRANSLATE_KEYS.channel, c);

/** "X: +10 mm (⌀) · Z: -5 mm" with no-break spaces around the dot. */
export function translateSummary(offsetX: number, offsetZ: number): string {
  const signed = (v: number) => (v >= 0 ? '+' : '') + String(v);
  return `X: ${signed(offsetX)} mm (⌀)\u00a0·\u00a0Z: ${signed(offsetZ)} mm`;
}

/** The floating dialog's place kept inside the window: x 0..width-400, y 0..height-60. */
export function clampTranslatePosition(x: number, y: number, width: number, height: number): { x: number; y: number } {
  return { x: Math.max(0, Math.min(x, width - 400)), y: Math.max(0, Math.min(y, height - 60)) };
}

/** Renumber's fields: start the integer or 0 (at least 0); step and base the integer or 1 (at least 1). */
export function readIntField(text: string, fallback: number, min: number): number {
  const n = readNumberText(text);
  return Math.max(min, n === null ? fallback : Math.trunc(n));
}
