// The selection of an editor as the line band the offset dialog freezes
// while it is open.
import type { LineRange } from './editor';

function lineBreaks(text: string, from: number, to: number): number {
  let n = 0;
  for (let i = from; i < to; i++) if (text.charCodeAt(i) === 10) n++;
  return n;
}

/** Lines counted from 1; nothing for an empty selection. */
export function selectionLines(text: string, from: number, to: number): LineRange | null {
  const start = Math.max(0, Math.min(from, to, text.length));
  const end = Math.min(text.length, Math.max(from, to));
  if (end <= start) return null;
  const lineStart = 1 + lineBreaks(text, 0, start);
  return { lineStart, lineEnd: lineStart + lineBreaks(text, start, end) };
}
