// The two-channel step panel above the transport: one channel at a time by
// moves or by program lines, each channel's current move, the path lengths
// since the last sync point and the channels that wait.
import type { JSX } from 'preact';
import { useLang, type TextKey } from '../../i18n';
import { useStore, shallowEqual } from './store';
import type { PlaybackController } from './controller';
import { K1_COLOR, K2_COLOR, currentMove, typeColor, type ShownMove } from './TransportBar';
import { PlaybackStyle } from './styles';

export const DELTA_COLOR = '#facc15';

const TYPE_KEYS: Record<string, TextKey> = { G0: 'moveRapid', G1: 'moveFeed', G2: 'moveArcCW', G3: 'moveArcCCW' };

export interface StepPanelProps {
  controller: PlaybackController;
  names: readonly [string, string];
  moves1: readonly ShownMove[];
  moves2: readonly ShownMove[];
}

const small = (active = false): JSX.CSSProperties => ({
  padding: '2px 8px',
  fontSize: '11px',
  borderRadius: '4px',
  cursor: 'pointer',
  border: `1px solid ${active ? 'var(--accent)' : 'var(--border)'}`,
  background: active ? 'var(--accent)' : 'transparent',
  color: active ? '#fff' : 'var(--text-primary)',
  whiteSpace: 'nowrap',
});

// Exported for its tests, which check it alone; in the page only `StepPanel` calls it.
/** "Δ CH1 +2.50mm" when the two distances differ by more than 0.01 mm, else null. */
export function syncDelta(d1: number, d2: number, names: readonly [string, string]): string | null {
  const diff = Math.abs(d1 - d2);
  if (!(diff > 0.01)) return null;
  return `Δ ${d1 > d2 ? names[0] : names[1]} +${diff.toFixed(2)}mm`;
}

/** Room for "N" and the channel's highest line number, so the panel does not jitter as lines change. */
const lineWidth = (moves: readonly { lineNumber: number }[]): string =>
  `${1 + String(moves.length > 0 ? moves[moves.length - 1].lineNumber : 0).length}ch`;

export function StepPanel({ controller: pc, names, moves1, moves2 }: StepPanelProps) {
  const { t } = useLang();
  const s = useStore(
    pc.store,
    (v) => ({
      unit: v.stepUnit,
      k1: v.k1,
      k2: v.k2,
    }),
    shallowEqual,
  );
  const channel = (c: 1 | 2) => {
    const ch = c === 1 ? s.k1 : s.k2;
    const name = names[c - 1];
    const color = c === 1 ? K1_COLOR : K2_COLOR;
    const move = currentMove(c === 1 ? moves1 : moves2, ch.step);
    const typeKey = move ? TYPE_KEYS[move.type] : undefined;
    const backOff = ch.step === 0 && (ch.activeLine ?? 1) === 1;
    const forwardOff = ch.step >= ch.total && ch.waitingFor === null && s.unit === 'moves';
    return (
      <span data-step-channel={c === 1 ? 'k1' : 'k2'} style={{ display: 'inline-flex', alignItems: 'center', gap: '4px' }}>
        <button type="button" data-step="back" title={`${name} ${t('stepBack')}`} style={small()} disabled={backOff} onClick={() => pc.stepChannel(c, -1)}>
          {`← ${name}`}
        </button>
        <button type="button" data-step="forward" title={`${name} ${t('stepForward')}`} style={small()} disabled={forwardOff} onClick={() => pc.stepChannel(c, 1)}>
          {`${name} →`}
        </button>
        <span style={{ color, fontWeight: 700 }}>{name}</span>
        <span data-step-line style={{ minWidth: lineWidth(c === 1 ? moves1 : moves2) }}>{move ? `N${move.lineNumber}` : '—'}</span>
        {move && (
          <span data-step-type style={{ color: typeColor(move.type) }}>
            {typeKey ? t(typeKey) : move.type}
          </span>
        )}
      </span>
    );
  };
  const d1 = s.k1.syncDistance;
  const d2 = s.k2.syncDistance;
  const delta = syncDelta(d1, d2, names);
  const waiting = ([1, 2] as const).filter((c) => (c === 1 ? s.k1 : s.k2).waitingFor !== null);

  return (
    <div
      class="vq-step-panel vq-bar vq-tabular"
      style={{
        display: 'flex', alignItems: 'center', gap: '10px', padding: '4px 8px', flexWrap: 'wrap', fontSize: '12px',
        fontFamily: 'monospace', background: 'var(--bg-secondary)', borderTop: '1px solid var(--border)',
      }}
    >
      <PlaybackStyle />
      <span style={{ display: 'inline-flex', gap: '2px' }}>
        <button type="button" data-unit="moves" style={small(s.unit === 'moves')} onClick={() => pc.setStepUnit('moves')}>
          {t('moves')}
        </button>
        <button type="button" data-unit="all" style={small(s.unit === 'all')} onClick={() => pc.setStepUnit('all')}>
          {t('allLines')}
        </button>
      </span>
      {channel(1)}
      {channel(2)}
      <span data-sync-distance style={{ display: 'inline-flex', gap: '6px' }}>
        <span style={{ color: 'var(--text-secondary)' }}>{t('fromSync')}</span>
        <span data-distance="k1" style={{ color: K1_COLOR, minWidth: '9ch', textAlign: 'right' }}>{`${d1.toFixed(2)}mm`}</span>
        <span data-distance="k2" style={{ color: K2_COLOR, minWidth: '9ch', textAlign: 'right' }}>{`${d2.toFixed(2)}mm`}</span>
        {delta && <span data-distance="delta" style={{ color: DELTA_COLOR }}>{delta}</span>}
      </span>
      {waiting.map((c) => (
        <span key={c} class="vq-pulse" data-waiting={c === 1 ? 'k1' : 'k2'} style={{ color: DELTA_COLOR, fontWeight: 700 }}>
          {`⏸ ${names[c - 1]} ${t('waitingForShort')} M${(c === 1 ? s.k1 : s.k2).waitingFor}`}
        </span>
      ))}
    </div>
  );
}
