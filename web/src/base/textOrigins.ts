// Where a long text came from: the editor makes each new text of a program
// from pieces of an earlier one and what was typed since, and notes that
// here, so that a reader following the texts (the pipeline's hand-over)
// learns what changed without reading the new text whole: read whole, the
// engine first copies all of its pieces into one string, a long program's
// size in garbage per edit.

export interface TextOrigin {
  /** The text it was made from. */
  base: string;
  /** Its units before the first change and after the last, which are base's own. */
  head: number;
  tail: number;
  /** Its units `from` to `to`, made of its pieces without reading it whole. */
  part(from: number, to: number): string;
}

// The origins of the last few texts made, newest last.
const KEPT = 4;
const origins: { text: string; origin: TextOrigin }[] = [];

/** `text` was made as `origin` says. */
export function noteTextOrigin(text: string, origin: TextOrigin): void {
  if (origins.length >= KEPT) origins.shift();
  origins.push({ text, origin });
}

/** Where `text` came from, when it is one of the last few noted. */
export function originOf(text: string): TextOrigin | null {
  for (let i = origins.length - 1; i >= 0; i--) {
    const e = origins[i];
    // The lengths first: comparing equal texts of the same length reads both.
    if (e.text.length === text.length && e.text === text) return e.origin;
  }
  return null;
}

/**
 * The lengths of the start and end `a` and `b` share as far as their
 * origins tell (`b` made from `a`, or both from one text), and `b`'s part
 * between them; null when the origins do not tell.
 */
export function spliceByOrigin(a: string, b: string): { head: number; tail: number; inserted: string } | null {
  const o = originOf(b);
  if (!o) return null;
  let head = o.head;
  let tail = o.tail;
  if (o.base.length !== a.length || o.base !== a) {
    const p = originOf(a);
    if (!p || p.base.length !== o.base.length || p.base !== o.base) return null;
    head = Math.min(head, p.head);
    tail = Math.min(tail, p.tail);
  }
  return { head, tail, inserted: o.part(head, b.length - tail) };
}
