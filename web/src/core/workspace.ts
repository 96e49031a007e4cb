// Highlighting and the aligned two-channel view from the core.
import { callCore } from './runtime';

export type TokenClass =
  | 'header' | 'comment' | 'gcode' | 'gcomp' | 'mcode' | 'tcode' | 'nblock' | 'feed' | 'coord' | 'num' | 'plain';

export const TOKEN_CLASSES: readonly TokenClass[] = [
  'header', 'comment', 'gcode', 'gcomp', 'mcode', 'tcode', 'nblock', 'feed', 'coord', 'num', 'plain',
];

export interface Token {
  class: TokenClass;
  text: string;
}

export function tokenizeGcodeLine(line: string): Token[] {
  return callCore<[TokenClass, string][]>('tokenizeGcodeLine', [line]).map(([c, text]) => ({ class: c, text }));
}

/** Tokens of many lines at once: per line, [classIndex, length, ...] in UTF-16 units. */
export function tokenizeGcodeLines(lines: readonly string[]): number[][] {
  return callCore<number[][]>('tokenizeGcodeLines', [lines]);
}

export interface AlignedView {
  displayCode1: string;
  displayCode2: string;
  lineMap1: (number | null)[];
  lineMap2: (number | null)[];
  syncNums1: number[];
  syncNums2: number[];
}

/** `pairs`: [k1Line, k2Line] of the paired sync points with both sides. */
export function buildAlignedView(k1: string, k2: string, pairs: readonly [number, number][]): AlignedView | null {
  return callCore<AlignedView | null>('buildAlignedView', [k1, k2, pairs]);
}
