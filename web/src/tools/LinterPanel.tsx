// The checks side panel: the findings of the last run by severity, each a
// button that jumps to its line. Only the rows in view are rendered, so a
// list of tens of thousands stays quick.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { ChannelScope, Issue } from '../core';
import { countedKey, useLang } from '../i18n';
import { SEVERITY_STYLE, groupBySeverity, issueTexts, type SeverityGroup } from './checks';

export interface LinterPanelProps {
  errors: readonly Issue[];
  /** The checked scope. */
  channel: ChannelScope;
  dialect?: string | null;
  onRefresh(): void;
  onClose(): void;
  onJumpToLine(line: number, channel: 'K1' | 'K2'): void;
}

const K1_COLOR = '#00E5FF';
const K2_COLOR = '#FF6D00';
const BOTH_COLOR = 'var(--green)';
const HEADER_H = 30;
const ROW_H = 56;
const OVERSCAN_PX = 400;

type Item = { kind: 'group'; group: SeverityGroup; top: number } | { kind: 'row'; issue: Issue; top: number };

function layoutItems(groups: readonly SeverityGroup[], collapsed: ReadonlySet<string>): { items: Item[]; height: number } {
  const items: Item[] = [];
  let top = 0;
  for (const group of groups) {
    items.push({ kind: 'group', group, top });
    top += HEADER_H;
    if (collapsed.has(group.severity)) continue;
    for (const issue of group.issues) {
      items.push({ kind: 'row', issue, top });
      top += ROW_H;
    }
  }
  return { items, height: top };
}

/** Index of the first item whose bottom lies below `y`. */
function firstVisible(items: readonly Item[], y: number): number {
  let lo = 0;
  let hi = items.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const it = items[mid]!;
    if (it.top + (it.kind === 'group' ? HEADER_H : ROW_H) <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

const badgeStyle = (color: string) => ({
  padding: '1px 6px',
  borderRadius: '8px',
  fontSize: '10px',
  fontWeight: 700,
  color,
  border: `1px solid ${color}`,
  background: `color-mix(in srgb, ${color} 15%, transparent)`,
});

const iconButton = {
  background: 'transparent',
  border: 'none',
  color: 'var(--text-secondary)',
  cursor: 'pointer',
  fontSize: '14px',
  padding: '0 4px',
};

export function LinterPanel(props: LinterPanelProps) {
  const { t, lookup } = useLang();
  const tx = t;
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const groups = useMemo(() => groupBySeverity(props.errors), [props.errors]);
  const { items, height } = useMemo(() => layoutItems(groups, collapsed), [groups, collapsed]);

  const bodyRef = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewHeight, setViewHeight] = useState(800);
  useLayoutEffect(() => {
    const el = bodyRef.current;
    if (!el) return;
    setViewHeight(el.clientHeight || 800);
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => setViewHeight(el.clientHeight || 800));
    ro.observe(el);
    return () => ro.disconnect();
  }, [props.errors.length > 0]);
  // A new list starts at its top.
  useEffect(() => {
    if (bodyRef.current) bodyRef.current.scrollTop = 0;
    setScrollTop(0);
  }, [props.errors]);

  const toggle = (severity: string) =>
    setCollapsed((cur) => {
      const next = new Set(cur);
      if (next.has(severity)) next.delete(severity);
      else next.add(severity);
      return next;
    });

  const start = firstVisible(items, Math.max(0, scrollTop - OVERSCAN_PX));
  const end = scrollTop + viewHeight + OVERSCAN_PX;
  const shown: Item[] = [];
  for (let i = start; i < items.length && items[i]!.top < end; i++) shown.push(items[i]!);

  const channelTag = (c: ChannelScope) =>
    c === 'BOTH' ? (
      <span style={{ color: BOTH_COLOR, fontWeight: 700 }}>{`${tx('k1Name')}+${tx('k2Name')}`}</span>
    ) : (
      <span style={{ color: c === 'K1' ? K1_COLOR : K2_COLOR, fontWeight: 700 }}>{tx(c === 'K1' ? 'k1Name' : 'k2Name')}</span>
    );

  const renderItem = (item: Item) => {
    if (item.kind === 'group') {
      const { severity, issues } = item.group;
      const style = SEVERITY_STYLE[severity];
      const open = !collapsed.has(severity);
      return (
        <button
          key={`g-${severity}`}
          type="button"
          data-group={severity}
          onClick={() => toggle(severity)}
          style={{
            position: 'absolute',
            top: `${item.top}px`,
            left: 0,
            right: 0,
            height: `${HEADER_H}px`,
            display: 'flex',
            alignItems: 'center',
            gap: '6px',
            padding: '0 10px',
            background: 'var(--bg-card)',
            border: 'none',
            borderBottom: '1px solid var(--border)',
            color: style.color,
            fontWeight: 700,
            fontSize: '12px',
            cursor: 'pointer',
            textAlign: 'left',
          }}
        >
          <span style={{ flex: 1 }}>{style.label}</span>
          <span data-role="count">{issues.length}</span>
          <span>{open ? '▲' : '▼'}</span>
        </button>
      );
    }
    const { issue } = item;
    const style = SEVERITY_STYLE[issue.severity];
    const { message, detail } = issueTexts(issue, lookup);
    return (
      <button
        key={`r-${item.top}`}
        type="button"
        class="vq-lint-row"
        data-code={issue.code}
        data-line={issue.line}
        data-channel={issue.channel}
        title={`${tx('jumpToLine')} ${issue.line}`}
        onClick={() => props.onJumpToLine(issue.line, issue.channel === 'K2' ? 'K2' : 'K1')}
        style={{
          position: 'absolute',
          top: `${item.top}px`,
          left: 0,
          right: 0,
          height: `${ROW_H}px`,
          display: 'flex',
          alignItems: 'flex-start',
          gap: '6px',
          padding: '6px 10px',
          background: 'transparent',
          border: 'none',
          borderBottom: '1px solid var(--border)',
          color: 'var(--text-primary)',
          fontSize: '11px',
          cursor: 'pointer',
          textAlign: 'left',
          overflow: 'hidden',
        }}
      >
        <span style={{ ...badgeStyle(style.color), flexShrink: 0, fontFamily: 'monospace' }}>{issue.code}</span>
        <span style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', gap: '2px' }}>
          <span style={{ display: 'flex', gap: '6px', alignItems: 'baseline', minWidth: 0 }}>
            {props.channel === 'BOTH' && <span data-role="channel" style={{ flexShrink: 0 }}>{channelTag(issue.channel)}</span>}
            <span style={{ flexShrink: 0, color: 'var(--text-secondary)', fontFamily: 'monospace' }}>{`N${issue.line}`}</span>
            <span
              data-role="message"
              style={{ minWidth: 0, overflow: 'hidden', display: '-webkit-box', WebkitLineClamp: 2, WebkitBoxOrient: 'vertical' }}
            >
              {message}
            </span>
          </span>
          {detail !== '' && (
            <span
              data-role="detail"
              style={{ fontSize: '10px', color: 'var(--text-muted)', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}
            >
              {detail}
            </span>
          )}
        </span>
        <span class="vq-lint-arrow" style={{ flexShrink: 0, color: 'var(--accent)' }}>
          →
        </span>
      </button>
    );
  };

  const total = props.errors.length;
  return (
    <div
      data-panel="checks"
      style={{
        width: '360px',
        minWidth: '280px',
        maxWidth: '480px',
        flexShrink: 1,
        height: '100%',
        display: 'flex',
        flexDirection: 'column',
        borderLeft: '1px solid var(--border)',
        background: 'var(--bg-secondary)',
        color: 'var(--text-primary)',
        fontSize: '12px',
      }}
    >
      <style>{'.vq-lint-arrow{opacity:0}.vq-lint-row:hover{background:var(--bg-hover)!important}.vq-lint-row:hover .vq-lint-arrow{opacity:1}'}</style>
      <div style={{ display: 'flex', alignItems: 'center', gap: '6px', padding: '8px 10px', borderBottom: '1px solid var(--border)' }}>
        <span style={{ fontWeight: 700 }}>{tx('linterTitle')}</span>
        {props.dialect && (
          <span data-role="dialect" style={badgeStyle(props.dialect === 'siemens' ? '#f59e0b' : '#06b6d4')}>
            {props.dialect === 'siemens' ? 'Siemens 840D' : 'Fanuc'}
          </span>
        )}
        {props.channel !== 'BOTH' && (
          <span data-role="scope" style={badgeStyle(props.channel === 'K1' ? K1_COLOR : K2_COLOR)}>
            {props.channel}
          </span>
        )}
        <span style={{ flex: 1 }} />
        <button type="button" data-action="refresh" title={tx('refresh')} onClick={props.onRefresh} style={iconButton}>
          ↻
        </button>
        <button type="button" data-action="close" title={tx('close')} onClick={props.onClose} style={iconButton}>
          ✕
        </button>
      </div>
      <div data-role="summary" style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: '6px', padding: '6px 10px', borderBottom: '1px solid var(--border)' }}>
        {total === 0 ? (
          <span style={{ color: 'var(--green)' }}>{tx('noIssues')}</span>
        ) : (
          <>
            {groups.map((g) => (
              <span key={g.severity} data-severity={g.severity} style={badgeStyle(SEVERITY_STYLE[g.severity].color)}>
                {`${SEVERITY_STYLE[g.severity].mark} ${g.issues.length}`}
              </span>
            ))}
            <span data-role="total" style={{ color: 'var(--text-secondary)' }}>{`${total} ${tx(countedKey('issues', total))}`}</span>
          </>
        )}
      </div>
      {total === 0 ? (
        <div style={{ flex: 1, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', gap: '8px', color: 'var(--text-secondary)' }}>
          <div style={{ fontSize: '40px' }}>✅</div>
          <div>{tx('noIssuesDetail')}</div>
        </div>
      ) : (
        <div
          ref={bodyRef}
          data-role="findings"
          onScroll={(e) => setScrollTop((e.currentTarget as HTMLDivElement).scrollTop)}
          style={{ flex: 1, minHeight: 0, overflowY: 'auto', position: 'relative' }}
        >
          <div style={{ position: 'relative', height: `${height}px` }}>{shown.map(renderItem)}</div>
        </div>
      )}
    </div>
  );
}
