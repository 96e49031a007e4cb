// Program highlighting for the editor: the core tokenises the lines on
// screen, a bounded cache keeps their tokens by line text, and the palette
// of the current theme colours them.
import { RangeSetBuilder, type Extension } from '@codemirror/state';
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';
import { TOKEN_CLASSES, tokenizeGcodeLines, type TokenClass } from '../core/workspace';
import { coreReady } from '../core/runtime';

export type HighlightPalette = Readonly<Record<TokenClass, string>>;

export const HIGHLIGHT_DARK: HighlightPalette = {
  gcode: 'color:#4ade80;font-weight:600',
  gcomp: 'color:#C3E88D;font-weight:600',
  mcode: 'color:#fb923c;font-weight:600',
  tcode: 'color:#f59e0b;font-weight:600',
  nblock: 'color:#444468',
  coord: 'color:#93c5fd',
  num: 'color:#e2e8f0',
  feed: 'color:#c084fc;font-weight:600',
  comment: 'color:#5a5a80;font-style:italic',
  header: 'color:#a78bfa;font-weight:600',
  plain: 'color:#c8c8e8',
};

export const HIGHLIGHT_LIGHT: HighlightPalette = {
  gcode: 'color:#16a34a;font-weight:600',
  gcomp: 'color:#15803d;font-weight:600',
  mcode: 'color:#ea580c;font-weight:600',
  tcode: 'color:#d97706;font-weight:600',
  nblock: 'color:#64748b',
  coord: 'color:#2563eb',
  num: 'color:#0f172a',
  feed: 'color:#9333ea;font-weight:600',
  comment: 'color:#64748b;font-style:italic',
  header: 'color:#7c3aed;font-weight:600',
  plain: 'color:#334155',
};

/** "&", "<", ">" escaped in this order; quotes stay. */
export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/**
 * Tokens by line text ([classIndex, length, ...]), oldest entries dropped
 * past `limit`, so a long session with large programs does not keep every
 * line it ever showed.
 */
export class TokenCache {
  private readonly lines = new Map<string, number[]>();
  constructor(readonly limit = 20000) {}

  get size(): number {
    return this.lines.size;
  }

  /** The tokens of each line, tokenising the missing ones in one call. */
  tokens(texts: readonly string[], tokenize: (lines: string[]) => number[][] = tokenizeGcodeLines): number[][] {
    const fresh = new Map<string, number[]>();
    for (const t of texts) if (!this.lines.has(t)) fresh.set(t, []);
    if (fresh.size > 0) {
      const missing = [...fresh.keys()];
      const got = tokenize(missing);
      missing.forEach((t, i) => fresh.set(t, got[i] ?? []));
    }
    const out = texts.map((t) => {
      const hit = fresh.get(t) ?? this.lines.get(t) ?? [];
      // Refresh the entry so lines on screen are the last to go.
      this.lines.delete(t);
      this.lines.set(t, hit);
      return hit;
    });
    while (this.lines.size > this.limit) this.lines.delete(this.lines.keys().next().value as string);
    return out;
  }
}

const marks = new Map<string, Decoration>();
function markFor(style: string): Decoration {
  let m = marks.get(style);
  if (!m) {
    m = Decoration.mark({ attributes: { style } });
    marks.set(style, m);
  }
  return m;
}

/** The highlighting extension; `palette()` is read at every rebuild, `refresh` forces one. */
export function gcodeHighlight(cache: TokenCache, palette: () => HighlightPalette): Extension {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      private palette: HighlightPalette;
      constructor(view: EditorView) {
        this.palette = palette();
        this.decorations = this.build(view);
      }
      update(u: ViewUpdate) {
        const p = palette();
        if (u.docChanged || u.viewportChanged || p !== this.palette) {
          this.palette = p;
          this.decorations = this.build(u.view);
        }
      }
      build(view: EditorView): DecorationSet {
        const b = new RangeSetBuilder<Decoration>();
        if (!coreReady()) return b.finish();
        const doc = view.state.doc;
        const lines: { from: number; text: string }[] = [];
        for (const { from, to } of view.visibleRanges) {
          for (let pos = from; pos <= to; ) {
            const line = doc.lineAt(pos);
            if (line.length > 0) lines.push({ from: line.from, text: line.text });
            pos = line.to + 1;
          }
        }
        const tokens = cache.tokens(lines.map((l) => l.text));
        lines.forEach((l, i) => {
          const t = tokens[i];
          let at = l.from;
          for (let k = 0; k + 1 < t.length; k += 2) {
            const len = t[k + 1];
            if (len > 0) b.add(at, at + len, markFor(this.palette[TOKEN_CLASSES[t[k]]]));
            at += len;
          }
        });
        return b.finish();
      }
    },
    { decorations: (v) => v.decorations },
  );
}
