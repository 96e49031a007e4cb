// Two synchronised panes with the line difference of two programs: changed
// lines paired, their changed characters marked, tokens coloured. Only the
// rows in view are rendered, so a file of any length scrolls smoothly.
import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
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
const EMPTY_ROWS: DiffRows = { added: 0, removed: 0, modified: 0, rows: new Int32Array(0) };

/** A final line break adds no line, as the difference counts them. */
const splitLines = (text: string): string[] => {
  if (text === '') return [];
  return (text.endsWith('\n') ? text.slice(0, -1) : text).split('\n');
};

const longest = (lines: readonly string[]) => lines.reduce((m, l) => Math.max(m, l.length), 0);

function Tokens({ text, cache }: { text: string; cache: TokenCache }) {
  if (text === '') return null;
  const t = cache.tokens([text])[0];
  const out: ComponentChildren[] = [];
  let at = 0;
  for (let k = 0; k + 1 < t.length; k += 2) {
    const len = t[k + 1];
    out.push(<span key={at} style={HIGHLIGHT_DARK[TOKEN_CLASSES[t[k]]]}>{text.slice(at, at + len)}</span>);
    at += len;
  }
  if (at < text.length) out.push(<span key={at}>{text.slice(at)}</span>);
  return <>{out}</>;
}

function SpanLine({ spans, side, cache }: { spans: DiffSpan[]; side: 'removed' | 'added'; cache: TokenCache }) {
  return (
    <>
      {spans.map((s, i) =>
        s.type === 'same' ? (
          <Tokens key={i} text={s.text} cache={cache} />
        ) : s.type === side ? (
          <span
            key={i}
            data-span={side}
            style={{ background: side === 'added' ? DIFF_ROW_COLOURS.addedSpan : DIFF_ROW_COLOURS.removedSpan, borderRadius: '2px', color: '#e2e8f0' }}
          >
            {s.text}
          </span>
        ) : null,
      )}
    </>
  );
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
  // Spans of the modified rows met so far, by row.
  const spans = useMemo(() => new Map<number, DiffSpan[]>(), [diff]);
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

  const panes = [useRef<HTMLDivElement>(null), useRef<HTMLDivElement>(null)];
  const [top, setTop] = useState(0);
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
  useEffect(() => {
    for (const p of panes) if (p.current) p.current.scrollTop = 0;
    setTop(0);
  }, [diff]);
  const onScroll = (side: 0 | 1) => () => {
    const me = panes[side].current;
    const other = panes[1 - side].current;
    if (!me) return;
    if (other) {
      if (other.scrollTop !== me.scrollTop) other.scrollTop = me.scrollTop;
      if (other.scrollLeft !== me.scrollLeft) other.scrollLeft = me.scrollLeft;
    }
    setTop(me.scrollTop);
  };

  const first = Math.max(0, Math.floor(top / ROW_PX) - OVERSCAN);
  const last = Math.min(count, Math.ceil((top + viewH) / ROW_PX) + OVERSCAN);
  // The unchanged lines in view are tokenised in one call of the core.
  const inView: string[] = [];
  for (let row = first; row < last; row++) {
    if (diff.rows[row * 3] !== DIFF_UNCHANGED) continue;
    inView.push(left[diff.rows[row * 3 + 1]] ?? '', right[diff.rows[row * 3 + 2]] ?? '');
  }
  if (inView.length > 0) cache.tokens(inView.filter((t) => t !== ''));

  const renderRow = (row: number, side: 0 | 1) => {
    const kind = diff.rows[row * 3];
    const lineIdx = diff.rows[row * 3 + 1 + side];
    const own = side === 0 ? left : right;
    let background: string = DIFF_ROW_COLOURS.unchanged;
    let body: ComponentChildren = null;
    if (kind === DIFF_MODIFIED) {
      background = DIFF_ROW_COLOURS.modified;
      body = <SpanLine spans={spansOf(row)} side={side === 0 ? 'removed' : 'added'} cache={cache} />;
    } else if (kind === DIFF_REMOVED) {
      if (side === 0) {
        background = DIFF_ROW_COLOURS.removed;
        body = own[lineIdx];
      }
    } else if (kind === DIFF_ADDED) {
      if (side === 1) {
        background = DIFF_ROW_COLOURS.added;
        body = own[lineIdx];
      }
    } else {
      // With N numbers ignored each pane still shows its own program's line.
      body = <Tokens text={own[lineIdx] ?? ''} cache={cache} />;
    }
    return (
      <div key={row} data-row={row} data-kind={['unchanged', 'removed', 'added', 'modified'][kind]} style={{ height: `${ROW_PX}px`, padding: '0 4px', background, whiteSpace: 'pre' }}>
        {body}
      </div>
    );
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
          <div style={{ position: 'absolute', top: `${first * ROW_PX}px`, left: 0, right: 0 }}>
            {Array.from({ length: Math.max(0, last - first) }, (_, i) => renderRow(first + i, side))}
          </div>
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
