// The status line under the lathe view: which channel waits on which code,
// each channel's move information and, when stepping by program lines, the
// active program lines themselves.
import type { ComponentChildren } from 'preact';
import { useLang } from '../../i18n';
import type { MoveInfo } from '../../core/playback';
import { useStore, shallowEqual } from './store';
import type { ChannelSnapshot, PlaybackController } from './controller';
import { FEED_COLOR, K1_COLOR, K2_COLOR, OTHER_COLOR, RAPID_COLOR } from './TransportBar';
import { PlaybackStyle } from './styles';

const WAIT_COLOR = '#facc15';
const FEED_TEXT_COLOR = '#10b981';
const SPEED_TEXT_COLOR = '#f59e0b';
const LINE_COLOR = '#a78bfa';

export interface StatusLineProps {
  controller: PlaybackController;
  twoChannel: boolean;
  names: readonly [string, string];
  /** Channel K2's spindle speed comes from (the last SETMS of K2), or null. */
  spindleChannel?: number | null;
  /** Text of a 1-based line of a channel's current program. */
  lineText(channel: 1 | 2, line: number): string;
}

const infoTypeColor = (type: string) => (type === 'Rapid' ? RAPID_COLOR : type === 'Feed' ? FEED_COLOR : OTHER_COLOR);

const Divider = () => <span style={{ color: 'var(--text-muted)' }}>│</span>;

function InfoParts({ ch, name, color }: { ch: ChannelSnapshot & { info: MoveInfo }; name: string | null; color: string }) {
  const i = ch.info;
  return (
    <>
      {name !== null && <b style={{ color }}>{name}</b>}
      <span>{`N${i.lineNumber}`}</span>
      <b data-info="tool" style={{ color: i.toolColor }}>{i.toolCode}</b>
      <b data-info="type" style={{ color: infoTypeColor(i.type) }}>{i.type}</b>
      <span>{`Z${i.z.toFixed(3)}`}</span>
      <span>{`X${i.x.toFixed(3)}`}</span>
      <span>{`L=${i.length.toFixed(3)}mm`}</span>
      {ch.feedText !== null && <span data-info="feed" style={{ color: FEED_TEXT_COLOR }}>{ch.feedText}</span>}
      {ch.cuttingText !== null && <span data-info="speed" style={{ color: SPEED_TEXT_COLOR }}>{ch.cuttingText}</span>}
    </>
  );
}

const hasInfo = (ch: ChannelSnapshot): ch is ChannelSnapshot & { info: MoveInfo } => ch.info !== null;

export function StatusLine({ controller: pc, twoChannel, names, spindleChannel = null, lineText }: StatusLineProps) {
  const { t } = useLang();
  const s = useStore(pc.store, (v) => ({ unit: v.stepUnit, k1: v.k1, k2: v.k2 }), shallowEqual);
  const channels = twoChannel ? ([1, 2] as const) : ([1] as const);
  const chan = (c: 1 | 2) => (c === 1 ? s.k1 : s.k2);
  const waiting = channels.filter((c) => chan(c).waitingFor !== null);
  const infos = channels.filter((c) => hasInfo(chan(c)));
  if (infos.length === 0 && waiting.length === 0 && s.unit !== 'all') return null;

  const colorOf = (c: 1 | 2) => (c === 1 ? K1_COLOR : K2_COLOR);
  const parts: ComponentChildren[] = [];
  for (const c of waiting) {
    parts.push(
      <span key={`wait${c}`} class="vq-pulse" data-status-wait={c === 1 ? 'k1' : 'k2'} style={{ color: WAIT_COLOR, display: 'inline-flex', gap: '4px' }}>
        <b style={{ color: colorOf(c) }}>{names[c - 1]}</b>
        <span>{`${t('waitingFor')} M${chan(c).waitingFor}`}</span>
      </span>,
    );
  }
  if (waiting.length > 0 && infos.length > 0) parts.push(<Divider key="d-wait" />);
  infos.forEach((c, n) => {
    const ch = chan(c);
    if (!hasInfo(ch)) return;
    if (n > 0) parts.push(<Divider key={`d-info${c}`} />);
    parts.push(
      <span key={`info${c}`} data-status-info={c === 1 ? 'k1' : 'k2'} style={{ display: 'inline-flex', gap: '6px' }}>
        <InfoParts ch={ch} name={twoChannel ? names[c - 1] : null} color={colorOf(c)} />
        {c === 2 && spindleChannel !== null && (
          <span
            data-info="setms"
            title={`${t('spindleFromChannel')} ${names[spindleChannel === 2 ? 1 : 0]}`}
            style={{ padding: '0 5px', borderRadius: '3px', border: `1px solid ${K2_COLOR}`, color: K2_COLOR, fontSize: '10px' }}
          >
            {`SETMS(${spindleChannel})`}
          </span>
        )}
      </span>,
    );
  });
  if (s.unit === 'all') {
    let first = true;
    for (const c of channels) {
      const line = chan(c).activeLine;
      const text = line !== null ? lineText(c, line).trim() : '';
      if (line === null || text === '') continue;
      if (first && infos.length > 0) parts.push(<Divider key="d-line" />);
      first = false;
      parts.push(
        <span key={`line${c}`} data-status-line={c === 1 ? 'k1' : 'k2'} style={{ display: 'inline-flex', gap: '6px', alignItems: 'center' }}>
          <span style={{ color: LINE_COLOR }}>{twoChannel ? `${names[c - 1]} N${line}` : `N${line}`}</span>
          <span style={{ maxWidth: '200px', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{text}</span>
        </span>,
      );
    }
  }

  return (
    <div
      class="vq-status-line"
      style={{
        display: 'flex', alignItems: 'center', gap: '8px', padding: '3px 8px', fontFamily: 'monospace', fontSize: '12px',
        whiteSpace: 'nowrap', overflowX: 'auto', overflowY: 'hidden', background: 'var(--bg-secondary)',
        borderTop: '1px solid var(--border)', color: 'var(--text-primary)',
      }}
    >
      <PlaybackStyle />
      {parts}
    </div>
  );
}
