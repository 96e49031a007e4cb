// Two synchronised panes with the line difference of two programs: changed
// lines paired, their changed characters marked, tokens coloured. Only the
// rows in view exist, as a window of reused row elements that a scroll moves
// without a render of the component, so a file of any length scrolls smoothly.
import { useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import {
  DIFF_ADDED, DIFF_MODIFIED, DIFF_REMOVED, DIFF_UNCHANGED, buildDiffRows, diffSpans, type DiffRows, type DiffSpan,
} from '../core/tools';
import { TOKEN_CLASSES } from '../core/workspace';
import { HIGHLIGHT_DARK, TokenCache } from '../workspace/highlight';

export const DIFF_ROW_COLOURS = {
  added: 'rgba(34,197,94,0.12)',
  removed: 'rgba(239,68,68,0.12)',
  modified: 'rgba(250,180,40,0.10)',
  unchanged: 'transparent',
  addedSpan: 'rgba(34,197,94,0.28)',
  removedSpan: 'rgba(239,68,68,0.28)',
} as const;

export interface DiffViewProps {
  leftCode: string;
  rightCode: string;
  leftLabel?: string;
  rightLabel?: string;
  ignoreLineNumbers: boolean;
}

const FONT_PX = 12;
const ROW_PX = FONT_PX * 1.35;
const OVERSCAN = 20;
// Markup kept for rows met, a side; rows scrolled back into view reuse it.
const MARKUP_LIMIT = 4000;
const EMPTY_ROWS: DiffRows = { added: 0, removed: 0, modified: 0, rows: new Int32Array(0) };
const KIND_NAMES = ['unchanged', 'removed', 'added', 'modified'] as const;

/** A final line break adds no line, as the difference counts them. */
const splitLines = (text: string): string[] => {
  if (text === '') return [];
  return (text.endsWith('\n') ? text.slice(0, -1) : text).split('\n');
};

const longest = (lines: readonly string[]) => lines.reduce((m, l) => Math.max(m, l.length), 0);

// Token colours and row backgrounds as classes: rows are written as markup,
// and shared rules cost the style pass far less than a style on every span.
const DIFF_CSS = [
  `.vq-diff-row{height:${ROW_PX}px;padding:0 4px;white-space:pre}`,
  `.vq-diff-row[data-bg="added"]{background:${DIFF_ROW_COLOURS.added}}`,
  `.vq-diff-row[data-bg="removed"]{background:${DIFF_ROW_COLOURS.removed}}`,
  `.vq-diff-row[data-bg="modified"]{background:${DIFF_ROW_COLOURS.modified}}`,
  `.vq-diff-row [data-span]{border-radius:2px;color:#e2e8f0}`,
  `.vq-diff-row [data-span="added"]{background:${DIFF_ROW_COLOURS.addedSpan}}`,
  `.vq-diff-row [data-span="removed"]{background:${DIFF_ROW_COLOURS.removedSpan}}`,
  ...TOKEN_CLASSES.map((c) => `.vq-dt-${c}{${HIGHLIGHT_DARK[c]}}`),
].join('');

const SPECIAL = /[&<>\r]/;
const SPECIAL_ALL = /[&<>\r]/g;
const ENTITY: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '\r': '&#13;' };
const escapeHtml = (text: string) => (SPECIAL.test(text) ? text.replace(SPECIAL_ALL, (c) => ENTITY[c]) : text);

/** The coloured markup of one text from its tokens ([class, length, ...]). */
function tokensHtml(text: string, t: readonly number[]): string {
  let html = '';
  let at = 0;
  for (let k = 0; k + 1 < t.length; k += 2) {
    const len = t[k + 1];
    html += `<span class="vq-dt-${TOKEN_CLASSES[t[k]]}">${escapeHtml(text.slice(at, at + len))}</span>`;
    at += len;
  }
  if (at < text.length) html += `<span>${escapeHtml(text.slice(at))}</span>`;
  return html;
}

/**
 * The rows in view of one pane as a window of row elements in row order.
 * Rows still in view after a scroll keep their element and markup; rows
 * coming into view take the elements of those that left.
 */
class PaneWindow {
  private els: HTMLDivElement[] = [];
  private rows: number[] = [];
  private first = -1;
  constructor(private readonly layer: HTMLDivElement) {}

  clear() {
    this.layer.replaceChildren();
    this.els = [];
    this.rows = [];
    this.first = -1;
  }

  /** Shows rows first .. first + n - 1; returns the elements whose row changed. */
  show(first: number, n: number): [HTMLDivElement, number][] {
    const { els, rows, layer } = this;
    const shift = first - this.first;
    const size = els.length;
    if (this.first >= 0 && shift > 0 && shift < size) {
      // Scrolled down: the elements of the rows above go to the end.
      const moved = els.splice(0, shift);
      const movedRows = rows.splice(0, shift);
      layer.append(...moved);
      els.push(...moved);
      rows.push(...movedRows);
    } else if (this.first >= 0 && shift < 0 && -shift < size) {
      // Scrolled up: the elements of the rows below go to the front.
      const moved = els.splice(size + shift, -shift);
      const movedRows = rows.splice(size + shift, -shift);
      layer.prepend(...moved);
      els.unshift(...moved);
      rows.unshift(...movedRows);
    }
    while (els.length > n) {
      els.pop()!.remove();
      rows.pop();
    }
    while (els.length < n) {
      const el = document.createElement('div');
      el.className = 'vq-diff-row';
      layer.appendChild(el);
      els.push(el);
      rows.push(-1);
    }
    const changed: [HTMLDivElement, number][] = [];
    for (let i = 0; i < n; i++) {
      if (rows[i] === first + i) continue;
      rows[i] = first + i;
      changed.push([els[i], first + i]);
    }
    if (first !== this.first) layer.style.transform = `translateY(${first * ROW_PX}px)`;
    this.first = first;
    return changed;
  }
}

export function DiffView(props: DiffViewProps) {
  const { leftCode, rightCode, ignoreLineNumbers } = props;
  const left = useMemo(() => splitLines(leftCode), [leftCode]);
  const right = useMemo(() => splitLines(rightCode), [rightCode]);
  const diff = useMemo(() => {
    try {
      return buildDiffRows(leftCode, rightCode, ignoreLineNumbers);
    } catch (e) {
      console.error(e);
      return EMPTY_ROWS;
    }
  }, [leftCode, rightCode, ignoreLineNumbers]);
  const count = diff.rows.length / 3;
  const widths = useMemo(() => [longest(left), longest(right)], [left, right]);
  const cache = useMemo(() => new TokenCache(4000), []);
  // Spans of the modified rows met so far by row, and the rows' markup by
  // row, one map a side.
  const spans = useMemo(() => new Map<number, DiffSpan[]>(), [diff]);
  const markup = useMemo(() => [new Map<number, string>(), new Map<number, string>()], [diff]);
  const spansOf = (row: number): DiffSpan[] => {
    let s = spans.get(row);
    if (!s) {
      const l = left[diff.rows[row * 3 + 1]] ?? '';
      const r = right[diff.rows[row * 3 + 2]] ?? '';
      try {
        s = diffSpans(l, r);
      } catch {
        s = [{ text: l, type: 'removed' }, { text: r, type: 'added' }];
      }
      spans.set(row, s);
    }
    return s;
  };

  /** Markup of rows of one side; the unchanged texts among them are tokenised in one call. */
  const rowsMarkup = (rows: readonly number[], side: 0 | 1): string[] => {
    const own = side === 0 ? left : right;
    const texts: string[] = [];
    for (const row of rows) {
      const kind = diff.rows[row * 3];
      if (kind === DIFF_UNCHANGED) texts.push(own[diff.rows[row * 3 + 1 + side]] ?? '');
      else if (kind === DIFF_MODIFIED) for (const s of spansOf(row)) if (s.type === 'same') texts.push(s.text);
    }
    const wanted = texts.filter((t) => t !== '');
    const got = wanted.length > 0 ? cache.tokens(wanted) : [];
    const tokens = new Map<string, number[]>();
    wanted.forEach((t, i) => tokens.set(t, got[i]));
    const coloured = (text: string) => (text === '' ? '' : tokensHtml(text, tokens.get(text) ?? []));
    const mine = side === 0 ? 'removed' : 'added';
    return rows.map((row) => {
      const kind = diff.rows[row * 3];
      const text = own[diff.rows[row * 3 + 1 + side]] ?? '';
      if (kind === DIFF_MODIFIED) {
        let out = '';
        for (const s of spansOf(row)) {
          if (s.type === 'same') out += coloured(s.text);
          else if (s.type === mine) out += `<span data-span="${mine}">${escapeHtml(s.text)}</span>`;
        }
        return out;
      }
      if (kind === DIFF_REMOVED) return side === 0 ? escapeHtml(text) : '';
      if (kind === DIFF_ADDED) return side === 1 ? escapeHtml(text) : '';
      // With N numbers ignored each pane still shows its own program's line.
      return coloured(text);
    });
  };

  const panes = [useRef<HTMLDivElement>(null), useRef<HTMLDivElement>(null)];
  const layers = [useRef<HTMLDivElement>(null), useRef<HTMLDivElement>(null)];
  const windows = useRef<PaneWindow[] | null>(null);
  const [viewH, setViewH] = useState(600);
  useLayoutEffect(() => {
    const el = panes[0].current;
    if (!el) return;
    setViewH(el.clientHeight || 600);
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => setViewH(el.clientHeight || 600));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  /** Brings both panes' rows in line with the scroll position `top`. */
  const render = (top: number) => {
    const ws = windows.current;
    if (!ws) return;
    const first = Math.max(0, Math.floor(top / ROW_PX) - OVERSCAN);
    const last = Math.min(count, Math.ceil((top + viewH) / ROW_PX) + OVERSCAN);
    ws.forEach((w, i) => {
      const side = i as 0 | 1;
      const known = markup[side];
      const changed = w.show(first, Math.max(0, last - first));
      const missing = changed.map(([, row]) => row).filter((row) => !known.has(row));
      if (missing.length > 0) {
        const made = rowsMarkup(missing, side);
        missing.forEach((row, k) => known.set(row, made[k]));
        // Oldest first out; the rows just made stay.
        for (const key of known.keys()) {
          if (known.size <= MARKUP_LIMIT) break;
          known.delete(key);
        }
      }
      for (const [el, row] of changed) {
        const kind = diff.rows[row * 3];
        el.dataset.row = String(row);
        el.dataset.kind = KIND_NAMES[kind];
        const own = kind === DIFF_MODIFIED || (kind === DIFF_REMOVED && side === 0) || (kind === DIFF_ADDED && side === 1);
        if (own) el.dataset.bg = KIND_NAMES[kind];
        else delete el.dataset.bg;
        el.innerHTML = known.get(row) ?? '';
      }
    });
  };
  const renderRef = useRef(render);
  renderRef.current = render;

  // A new difference starts at the top with fresh rows.
  useLayoutEffect(() => {
    const [l, r] = [layers[0].current, layers[1].current];
    if (!l || !r) return;
    if (!windows.current) windows.current = [new PaneWindow(l), new PaneWindow(r)];
    for (const w of windows.current) w.clear();
    for (const p of panes) if (p.current) p.current.scrollTop = 0;
  }, [diff]);
  // After every render (new difference, new pane height) the rows follow.
  useLayoutEffect(() => {
    renderRef.current(panes[0].current?.scrollTop ?? 0);
  });

  // The scrolled pane leads: all reads first, then the other pane follows and
  // both panes' rows are brought in line at once.
  const onScroll = (side: 0 | 1) => () => {
    const me = panes[side].current;
    const other = panes[1 - side].current;
    if (!me) return;
    const top = me.scrollTop;
    const scrolledLeft = me.scrollLeft;
    if (other) {
      if (other.scrollTop !== top) other.scrollTop = top;
      if (other.scrollLeft !== scrolledLeft) other.scrollLeft = scrolledLeft;
    }
    renderRef.current(top);
  };

  const pane = (side: 0 | 1, label?: string) => (
    <div style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', border: '1px solid var(--border)' }}>
      {label !== undefined && (
        <div data-role="pane-label" style={{ padding: '3px 6px', fontSize: '11px', fontWeight: 700, background: 'var(--bg-secondary)', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
          {label}
        </div>
      )}
      <div
        ref={panes[side]}
        class="vq-diff-pane"
        data-side={side === 0 ? 'left' : 'right'}
        onScroll={onScroll(side)}
        style={{ flex: 1, minHeight: 0, overflow: 'auto', fontFamily: 'monospace', fontSize: `${FONT_PX}px`, lineHeight: 1.35, color: '#c8c8e8', background: '#0f0f1a' }}
      >
        <div style={{ position: 'relative', height: `${count * ROW_PX}px`, minWidth: `calc(${widths[side]}ch + 8px)` }}>
          {/* Rows are placed here by PaneWindow, not by the component. */}
          <div ref={layers[side]} style={{ position: 'absolute', top: 0, left: 0, right: 0 }} />
        </div>
      </div>
    </div>
  );

  const legend = (colour: string, n: number, word: string, name: string) => (
    <span data-legend={name} style={{ display: 'inline-flex', alignItems: 'center', gap: '4px' }}>
      <span style={{ width: '10px', height: '10px', background: colour, border: '1px solid var(--border)' }} />
      {`${n} ${word}`}
    </span>
  );

  return (
    <div class="vq-diff-view" style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0, gap: '4px' }}>
      <style>{DIFF_CSS}</style>
      <div class="vq-diff-legend" style={{ display: 'flex', gap: '12px', fontSize: '11px', color: 'var(--text-secondary)' }}>
        {legend(DIFF_ROW_COLOURS.removed, diff.removed, 'removed', 'removed')}
        {legend(DIFF_ROW_COLOURS.added, diff.added, 'added', 'added')}
        {diff.modified > 0 && legend(DIFF_ROW_COLOURS.modified, diff.modified, 'modified', 'modified')}
      </div>
      <div style={{ flex: 1, minHeight: 0, display: 'flex', gap: '4px' }}>
        {pane(0, props.leftLabel)}
        {pane(1, props.rightLabel)}
      </div>
    </div>
  );
}
