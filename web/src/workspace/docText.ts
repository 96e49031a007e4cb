// The editor's document as one string, kept up to date from the edits. The
// string is made of slices of one earlier text (the anchor) joined with what
// the edits since then inserted: the engine shares slices instead of copying
// them, so a key in a long program neither walks its lines nor copies it.
import type { ChangeSet, Text } from '@codemirror/state';
import { noteTextOrigin } from '../base/textOrigins';

// Past this many changed ranges or inserted characters the text is built
// whole once and becomes the new anchor.
const MAX_RANGES = 8;
const MAX_INSERTED = 1 << 16;

export class DocText {
  // The anchor: a document and its string.
  private anchorDoc: Text | null = null;
  private anchor = '';
  // The document the edits since the anchor lead to, those edits, and its
  // string once asked for.
  private doc: Text | null = null;
  private changes: ChangeSet | null = null;
  private text: string | null = null;

  /** Takes note of an edit from `before` to `after`. */
  edited(before: Text, after: Text, changes: ChangeSet): void {
    if (this.anchorDoc !== null && this.doc === before) {
      this.changes = this.changes ? this.changes.compose(changes) : changes;
      this.doc = after;
      this.text = null;
    } else {
      // An edit of a document this cache never saw: start again from the next one asked for.
      this.anchorDoc = this.doc = this.changes = this.text = null;
      this.anchor = '';
    }
  }

  /** The text of `doc`, the same as `doc.toString()`. */
  of(doc: Text): string {
    if (doc === this.doc && this.text !== null) return this.text;
    if (doc === this.anchorDoc) return this.anchor;
    if (doc === this.doc && this.anchorDoc !== null && this.changes) {
      const base = this.anchor;
      const parts: string[] = [];
      let inserted = 0;
      let pos = 0;
      let first = -1;
      this.changes.iterChanges((fromA, toA, _fromB, _toB, ins) => {
        if (first < 0) first = fromA;
        parts.push(base.slice(pos, fromA), ins.toString());
        inserted += ins.length;
        pos = toA;
      });
      parts.push(base.slice(pos));
      const whole = parts.length <= 2 * MAX_RANGES + 1 && inserted <= MAX_INSERTED;
      let text = whole ? parts[0] : parts.join('');
      if (whole) for (let i = 1; i < parts.length; i++) text += parts[i];
      if (first >= 0) noteTextOrigin(text, { base, head: first, tail: base.length - pos, part: (from, to) => partOf(parts, from, to) });
      if (!whole) return this.anchorAt(doc, text);
      this.text = text;
      return text;
    }
    return this.anchorAt(doc, doc.toString());
  }

  /** `doc` was just made from `text`: its string is known without building it. */
  made(doc: Text, text: string): void {
    this.anchorAt(doc, text);
  }

  private anchorAt(doc: Text, text: string): string {
    this.anchorDoc = this.doc = doc;
    this.anchor = this.text = text;
    this.changes = null;
    return text;
  }
}

/** Units `from` to `to` of the text `parts` make, from slices of the parts. */
function partOf(parts: readonly string[], from: number, to: number): string {
  let out = '';
  let at = 0;
  for (const p of parts) {
    const end = at + p.length;
    if (end > from && at < to) out += p.slice(Math.max(0, from - at), Math.min(p.length, to - at));
    at = end;
    if (at >= to) break;
  }
  return out;
}
