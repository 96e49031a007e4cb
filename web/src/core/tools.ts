// The text tools and the compare view's differences from the core.
import { CoreError, callCore, coreModule } from './runtime';

export type ArcType = 'auto' | 'relative_start' | 'relative_end' | 'absolute';

export interface TranslateOptions {
  offsetX: number;
  offsetZ: number;
  arcType: ArcType;
  decimals: 1 | 2 | 3 | 4;
  strip: boolean;
  assumeG91: boolean;
  nonModalXZ: boolean;
  selectionOnly: boolean;
  selectedLines?: readonly number[];
  channel: 'K1' | 'K2' | 'BOTH';
}

export const DEFAULT_TRANSLATE_OPTIONS: TranslateOptions = {
  offsetX: 0,
  offsetZ: 0,
  arcType: 'auto',
  decimals: 3,
  strip: true,
  assumeG91: false,
  nonModalXZ: false,
  selectionOnly: false,
  channel: 'K1',
};

export interface RenumberOptions {
  start: number;
  step: number;
  selectionOnly: boolean;
  selectedLines?: readonly number[];
  numberCommentLines: boolean;
  spaceAfterN: boolean;
  toolBlockNumbering: boolean;
  toolBase: number;
}

export const DEFAULT_RENUMBER_OPTIONS: RenumberOptions = {
  start: 10,
  step: 10,
  selectionOnly: false,
  numberCommentLines: false,
  spaceAfterN: true,
  toolBlockNumbering: false,
  toolBase: 1,
};

export interface LineSelection {
  selectionOnly: boolean;
  selectedLines?: readonly number[];
}

export interface RemoveSpacesOptions extends LineSelection {
  mode: 'extra' | 'all';
  removeEmptyLines: boolean;
  applyInsideComments: boolean;
}

/** How the program is read: "all" keeps the blanks its dialect needs between words and never changes its moves. */
export interface ProgramReading {
  dialect?: string;
  enableGoto?: boolean;
  mitsubishiGCodeList?: 2 | 3;
}

export interface RemoveSpacesResult {
  text: string;
  /** 0, or the program's first line whose moves the result would change; the text is then the program as it was. */
  refusedAt: number;
}

export const DEFAULT_REMOVE_SPACES_OPTIONS: RemoveSpacesOptions = {
  mode: 'extra',
  removeEmptyLines: false,
  applyInsideComments: false,
  selectionOnly: false,
};

export interface FormatterOptions extends LineSelection {
  uppercaseAddresses: boolean;
  wordSpacing: boolean;
  trimLines: boolean;
  removeBlankLines: boolean;
  decimalPlaces: 0 | 1 | 2 | 3 | 4;
  leadingZero: boolean;
  gmPadding: 'off' | 'pad' | 'unpad';
  commentSpacing: 'off' | 'spaces' | 'compact';
}

export const DEFAULT_FORMATTER_OPTIONS: FormatterOptions = {
  uppercaseAddresses: true,
  wordSpacing: true,
  trimLines: true,
  removeBlankLines: false,
  decimalPlaces: 3,
  leadingZero: false,
  gmPadding: 'off',
  commentSpacing: 'off',
  selectionOnly: false,
};

export const DECIMAL_LETTERS = ['X', 'Y', 'Z', 'I', 'J', 'K', 'R', 'F', 'E', 'A', 'B', 'C', 'U', 'V', 'W'] as const;

type TextToolExport = (tool: number, text: number, textBytes: number, options: number) => number;

const encoder = typeof TextEncoder !== 'undefined' ? new TextEncoder() : null;
const decoder = typeof TextDecoder !== 'undefined' ? new TextDecoder() : null;

/**
 * `s` as NUL-terminated UTF-8 in the core's heap (the caller frees `ptr`);
 * `bytes` without the final NUL, so a NUL inside the text stays text.
 */
function putString(s: string): { ptr: number; bytes: number } {
  const mod = coreModule();
  if (!encoder || s.length < 4096) {
    const bytes = mod.lengthBytesUTF8(s);
    const ptr = mod._malloc(bytes + 1);
    mod.stringToUTF8(s, ptr, bytes + 1);
    return { ptr, bytes };
  }
  // At most three bytes per UTF-16 unit; encodeInto skips the counting pass.
  const size = s.length * 3 + 1;
  const ptr = mod._malloc(size);
  const { written } = encoder.encodeInto(s, mod.HEAPU8.subarray(ptr, ptr + size - 1));
  mod.HEAPU8[ptr + written] = 0;
  return { ptr, bytes: written };
}

/** `bytes` bytes of UTF-8 at `ptr`, NUL bytes included. */
function getString(ptr: number, bytes: number): string {
  const mod = coreModule();
  if (decoder) return decoder.decode(mod.HEAPU8.subarray(ptr, ptr + bytes));
  return mod.UTF8ToString(ptr);
}

/**
 * Runs one text tool with the program as UTF-8 (no JSON around a long text);
 * the status is stripNNumbers' kept-line count, else 0.
 */
function runTextTool(tool: string, text: string, options: object): { text: string; status: number } {
  const mod = coreModule();
  const typed = mod._vq_text_tool as TextToolExport | undefined;
  if (!typed) {
    const out = callCore<string | StripResult | RemoveSpacesResult>(tool, [text, options]);
    if (typeof out === 'string') return { text: out, status: 0 };
    return { text: out.text, status: 'keptReferenced' in out ? out.keptReferenced : out.refusedAt };
  }
  const ptrs = [putString(tool), putString(text), putString(JSON.stringify(options))];
  try {
    const out = typed(ptrs[0].ptr, ptrs[1].ptr, ptrs[1].bytes, ptrs[2].ptr);
    if (!out) throw new CoreError(`${tool}: out of memory`);
    try {
      const status = mod.HEAP32[out >> 2];
      const result = getString(out + 8, mod.HEAP32[(out >> 2) + 1]);
      if (status < 0) throw new CoreError(result);
      return { text: result, status };
    } finally {
      mod._free(out);
    }
  } finally {
    for (const p of ptrs) mod._free(p.ptr);
  }
}

/** Missing options take their defaults. */
export function translateProgram(text: string, options: Partial<TranslateOptions> = {}): string {
  return runTextTool('translateProgram', text, options).text;
}

// Interface of the core's tools module (only the tests call it so far).
/** The first "," is a decimal point; no number gives 0. */
export function parseDecimalInput(text: string): number {
  return callCore<number>('parseDecimalInput', [text]);
}

export function formatOffsetNumber(value: number, decimals: number, strip: boolean): string {
  return callCore<string>('formatOffsetNumber', [value, decimals, strip]);
}

export function renumberProgram(text: string, options: Partial<RenumberOptions> = {}): string {
  return runTextTool('renumberProgram', text, options).text;
}

export interface StripResult {
  text: string;
  /** Lines that kept their N word because a reference names it. */
  keptReferenced: number;
}

export function stripNNumbers(text: string, options: Partial<LineSelection> = {}): StripResult {
  const r = runTextTool('stripNNumbers', text, options);
  return { text: r.text, keptReferenced: r.status };
}

export function removeProgramSpaces(text: string, options: Partial<RemoveSpacesOptions> & ProgramReading = {}): RemoveSpacesResult {
  const r = runTextTool('removeProgramSpaces', text, options);
  return { text: r.text, refusedAt: r.status };
}

export function formatProgram(text: string, options: Partial<FormatterOptions> = {}): string {
  return runTextTool('formatProgram', text, options).text;
}

export const DIFF_UNCHANGED = 0;
export const DIFF_REMOVED = 1;
export const DIFF_ADDED = 2;
export const DIFF_MODIFIED = 3;

export interface DiffRows {
  added: number;
  removed: number;
  modified: number;
  /** [kind, leftLine, rightLine, ...]: 0-based lines of the compared texts, -1 for none. */
  rows: Int32Array;
}

type RowsExport = (left: number, leftBytes: number, right: number, rightBytes: number, ignoreLineNumbers: number) => number;

/**
 * Lines compared without their breaks; a final line break adds no line. The
 * texts go in as UTF-8 and the rows come back as one integer block.
 */
export function buildDiffRows(left: string, right: string, ignoreLineNumbers: boolean): DiffRows {
  const mod = coreModule();
  const typed = mod._vq_diff_rows as RowsExport | undefined;
  if (!typed) {
    const d = callCore<Omit<DiffRows, 'rows'> & { rows: number[] }>('buildDiffRows', [left, right, ignoreLineNumbers]);
    return { ...d, rows: Int32Array.from(d.rows) };
  }
  const lp = putString(left);
  const rp = putString(right);
  try {
    const out = typed(lp.ptr, lp.bytes, rp.ptr, rp.bytes, ignoreLineNumbers ? 1 : 0);
    if (!out) throw new CoreError('the texts could not be compared');
    try {
      const heap = mod.HEAP32;
      const at = out >> 2;
      const count = heap[at + 3];
      return { added: heap[at], removed: heap[at + 1], modified: heap[at + 2], rows: heap.slice(at + 4, at + 4 + count * 3) };
    } finally {
      mod._free(out);
    }
  } finally {
    mod._free(lp.ptr);
    mod._free(rp.ptr);
  }
}

/** 1-based numbers of the removed left lines and the added right lines. */
export function buildPathCompareRows(left: string, right: string, ignoreLineNumbers: boolean): { left: number[]; right: number[] } {
  return callCore<{ left: number[]; right: number[] }>('buildPathCompareRows', [left, right, ignoreLineNumbers]);
}

export interface DiffSpan {
  text: string;
  type: 'same' | 'removed' | 'added';
}

/** Character spans of two lines, over code points, in order. */
export function diffSpans(oldLine: string, newLine: string): DiffSpan[] {
  return callCore<DiffSpan[]>('diffSpans', [oldLine, newLine]);
}
