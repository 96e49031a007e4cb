// A program editor as the tools see it: the handle a channel's editor gives
// them instead of the raw field, and the page's undo and redo of whichever
// editor has the focus.
import { Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { redo, undo } from '@codemirror/commands';

export interface LineRange {
  lineStart: number;
  lineEnd: number;
}

/** What other tools get of a channel's editor instead of the raw field. */
export interface EditorHandle {
  text(): string;
  selection(): { from: number; to: number };
  /** The text the field has selected ("" for a caret). */
  selectedText(): string;
  focus(): void;
  hasFocus(): boolean;
  /** Types text at the selection like a key press would. */
  type(text: string): void;
  /** Inserts at the selection as one undo step, caret after it. */
  insert(text: string): void;
  /** Replaces from..to as one undo step, caret after the new text. */
  insertAt(from: number, to: number, text: string): void;
  /** Replaces the whole text as one undo step; answers the new text. */
  replace(text: string): string;
  undo(): void;
  redo(): void;
  /** Focuses the field with the caret at the start of a program line, scrolled into view. */
  showLine(line: number): void;
  scrollTop(): number;
  /** Sets the vertical offset without reporting it as a user scroll. */
  setScrollTop(top: number): void;
}

/**
 * Undo or redo in the program editor that has the focus, each with its own
 * history; false when no program editor has it (the page's own command then
 * serves other fields).
 */
export function runFocusedEditorCommand(command: 'undo' | 'redo'): boolean {
  if (typeof document === 'undefined') return false;
  const el = document.activeElement;
  const view = el instanceof HTMLElement ? EditorView.findFromDOM(el) : null;
  if (!view || !view.hasFocus) return false;
  (command === 'undo' ? undo : redo)(view);
  return true;
}

// The document made ahead for the text a channel is about to take up, until
// its editor takes it, a later text is read or, for a text no editor took
// up, a little while has passed.
let prepared: { text: string; doc: Text } | null = null;
let forget: ReturnType<typeof setTimeout> | null = null;
const PREPARED_MS = 5000;

/**
 * An editor document built from a text with LF line ends a piece at a time,
 * as the pieces are read: a long program's lines are then split in the
 * reading's own tasks, not all at once in the task that shows the text.
 */
export class DocBuilder {
  private doc: Text = Text.empty;
  private length = 0;

  /** The next piece of the text (LF line ends only). */
  add(piece: string): void {
    if (piece === '') return;
    // A line cut between two pieces is joined again by the append.
    this.doc = this.doc.append(Text.of(piece.split('\n')));
    this.length += piece.length;
  }

  /** Offers the document to the editor that next takes up `text`, the whole text the pieces made. */
  offer(text: string): void {
    prepared = text.length === this.length ? { text, doc: this.doc } : null;
    if (forget !== null) clearTimeout(forget);
    forget = prepared ? setTimeout(() => (prepared = null), PREPARED_MS) : null;
  }
}

/**
 * Builds the document of a whole text with LF line ends a slice per task
 * and offers it, as a file read in slices does (for a text that arrives
 * whole, as the shell's reads do).
 */
export async function prepareDoc(text: string, sliceChars = 1 << 18): Promise<void> {
  const doc = new DocBuilder();
  for (let at = 0; at < text.length; at += sliceChars) {
    if (at > 0) await new Promise((resolve) => setTimeout(resolve, 0));
    doc.add(text.slice(at, at + sliceChars));
  }
  doc.offer(text);
}

/** The document made ahead for `text` (LF line ends), taken once; null when there is none. */
export function takePreparedDoc(text: string): Text | null {
  const p = prepared;
  if (!p || p.text.length !== text.length || p.text !== text) return null;
  prepared = null;
  return p.doc;
}
