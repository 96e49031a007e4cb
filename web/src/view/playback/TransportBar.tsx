// The transport bar below the lathe view: reset, seek and step buttons, play,
// the loop with its bounds, the slider, the step counters and the speeds.
import type { JSX } from 'preact';
import { useLang, type TextKey } from '../../i18n';
import { PLAYBACK_SPEEDS } from '../../core/playback';
import { useStore, shallowEqual } from './store';
import { LOOP_END_ID, LOOP_START_ID, type PlaybackController } from './controller';
import { PlaybackStyle } from './styles';

export const K1_COLOR = '#00E5FF';
export const K2_COLOR = '#FF6D00';
export const RAPID_COLOR = '#ef4444';
export const FEED_COLOR = '#22c55e';
export const OTHER_COLOR = '#60a5fa';

/** What the read-outs need of a move. */
export interface ShownMove {
  type: string;
  to: { x: number; z: number };
  lineNumber: number;
}

/** Colour of a move type in the counters and the step panel. */
export const typeColor = (type: string | undefined): string =>
  type === 'G0' ? RAPID_COLOR : type === 'G1' ? FEED_COLOR : OTHER_COLOR;

/** The move a channel is at: move step − 1 while 1 ≤ step ≤ its length. */
export function currentMove<M>(moves: readonly M[], step: number): M | null {
  return step >= 1 && step <= moves.length ? moves[step - 1] : null;
}

export interface TransportBarProps {
  controller: PlaybackController;
  twoChannel: boolean;
  /** The workspace's channel names. */
  names: readonly [string, string];
  moves1: readonly ShownMove[];
  moves2: readonly ShownMove[];
}

const button = (size: number, active = false): JSX.CSSProperties => ({
  width: `${size}px`,
  height: `${size}px`,
  display: 'inline-flex',
  alignItems: 'center',
  justifyContent: 'center',
  fontSize: size > 36 ? '18px' : '15px',
  padding: 0,
  borderRadius: '6px',
  border: `1px solid ${active ? 'var(--accent)' : 'var(--border)'}`,
  background: active ? 'var(--accent)' : 'var(--bg-card)',
  color: active ? '#fff' : 'var(--text-primary)',
  cursor: 'pointer',
  flexShrink: 0,
});

const selectStyle: JSX.CSSProperties = {
  background: 'var(--bg-card)',
  color: 'var(--text-primary)',
  border: '1px solid var(--border)',
  borderRadius: '4px',
  fontSize: '11px',
  padding: '2px 4px',
  maxWidth: '110px',
};

/** Room for "step/total" at its widest, so the counters never push the bar around. */
const counterWidth = (total: number): string => `${2 * String(total).length + 1}ch`;

export function TransportBar({ controller: pc, twoChannel, names, moves1, moves2 }: TransportBarProps) {
  const { t } = useLang();
  const s = useStore(
    pc.store,
    (v) => ({
      isPlaying: v.isPlaying,
      speed: v.speed,
      loopEnabled: v.loopEnabled,
      loopFrom: v.loopFrom,
      loopTo: v.loopTo,
      loopOptions: v.loopOptions,
      step1: v.k1.step,
      step2: v.k2.step,
      total1: v.k1.total,
      total2: v.k2.total,
    }),
    shallowEqual,
  );
  const atStart = s.step1 === 0 && s.step2 === 0;
  const atEnd = s.step1 >= s.total1 && s.step2 >= s.total2;
  const optionLabel = (o: { label: string; labelKey: '' | TextKey }) => (o.labelKey ? t(o.labelKey) : o.label);
  const m1 = currentMove(moves1, s.step1);
  const m2 = currentMove(moves2, s.step2);

  return (
    <div
      class="vq-transport vq-bar"
      style={{
        display: 'flex', alignItems: 'center', gap: '6px', padding: '6px 8px', flexWrap: 'wrap',
        background: 'var(--bg-secondary)', borderTop: '1px solid var(--border)',
      }}
    >
      <PlaybackStyle />
      <button type="button" data-transport="reset" title="Reset (Escape)" style={button(36)} onClick={() => pc.reset()}>
        ↺
      </button>
      <button type="button" data-transport="start" style={button(36)} disabled={atStart} onClick={() => pc.toStart()}>
        ⏮
      </button>
      <button type="button" data-transport="back" style={button(36)} disabled={atStart} onClick={() => pc.stepBack()}>
        ⏪
      </button>
      <button
        type="button"
        data-transport="play"
        data-playing={s.isPlaying ? 'true' : 'false'}
        style={button(40, s.isPlaying)}
        disabled={atEnd && !s.isPlaying && !s.loopEnabled}
        onClick={() => pc.toggle()}
      >
        {s.isPlaying ? '⏸' : '▶'}
      </button>
      <button type="button" data-transport="forward" style={button(36)} disabled={atEnd} onClick={() => pc.stepForward()}>
        ⏩
      </button>
      <button type="button" data-transport="end" style={button(36)} disabled={atEnd} onClick={() => pc.toEnd()}>
        ⏭
      </button>

      <button
        type="button"
        data-transport="loop"
        data-on={s.loopEnabled ? 'true' : 'false'}
        onClick={() => pc.setLoopEnabled(!s.loopEnabled)}
        style={{
          padding: '3px 8px', fontSize: '11px', borderRadius: '4px', cursor: 'pointer',
          border: `1px solid ${s.loopEnabled ? '#22c55e' : 'var(--border)'}`,
          background: s.loopEnabled ? 'rgba(34,197,94,0.18)' : 'transparent',
          color: s.loopEnabled ? '#22c55e' : 'var(--text-secondary)',
        }}
      >
        {t('loop')}
      </button>
      {s.loopEnabled && (
        <>
          <label style={{ fontSize: '11px', color: 'var(--text-secondary)', display: 'flex', gap: '3px', alignItems: 'center' }}>
            {t('loopFrom')}
            <select
              data-loop="from"
              style={selectStyle}
              value={s.loopFrom}
              onChange={(e) => pc.setLoopFrom((e.currentTarget as HTMLSelectElement).value)}
            >
              {s.loopOptions.filter((o) => o.id !== LOOP_END_ID).map((o) => (
                <option key={o.id} value={o.id}>
                  {optionLabel(o)}
                </option>
              ))}
            </select>
          </label>
          <label style={{ fontSize: '11px', color: 'var(--text-secondary)', display: 'flex', gap: '3px', alignItems: 'center' }}>
            {t('loopTo')}
            <select
              data-loop="to"
              style={selectStyle}
              value={s.loopTo}
              onChange={(e) => pc.setLoopTo((e.currentTarget as HTMLSelectElement).value)}
            >
              {s.loopOptions.filter((o) => o.id !== LOOP_START_ID).map((o) => (
                <option key={o.id} value={o.id}>
                  {optionLabel(o)}
                </option>
              ))}
            </select>
          </label>
        </>
      )}

      <input
        type="range"
        class="vq-seek"
        data-transport="slider"
        min={0}
        max={Math.max(s.total1, s.total2, 1)}
        value={Math.max(s.step1, s.step2)}
        onInput={(e) => pc.seek(Number((e.currentTarget as HTMLInputElement).value))}
        style={{ flex: 1, minWidth: '80px' }}
      />

      <span class="vq-counters vq-tabular" style={{ fontFamily: 'monospace', fontSize: '14px', display: 'flex', gap: '6px', whiteSpace: 'nowrap' }}>
        {twoChannel && <span style={{ color: K1_COLOR }}>{names[0]}</span>}
        <span data-counter="k1" style={{ minWidth: counterWidth(s.total1), textAlign: 'right' }}>{`${s.step1}/${s.total1}`}</span>
        {m1 && <span data-counter="k1-type" style={{ color: typeColor(m1.type) }}>{m1.type}</span>}
        {m1 && <span data-counter="k1-z" style={{ minWidth: '8ch' }}>{`Z${m1.to.z.toFixed(1)}`}</span>}
        {twoChannel && (
          <>
            <span style={{ color: 'var(--text-muted)' }}>│</span>
            <span style={{ color: K2_COLOR }}>{names[1]}</span>
            <span data-counter="k2" style={{ minWidth: counterWidth(s.total2), textAlign: 'right' }}>{`${s.step2}/${s.total2}`}</span>
            {m2 && <span data-counter="k2-type" style={{ color: typeColor(m2.type) }}>{m2.type}</span>}
          </>
        )}
      </span>

      <span style={{ display: 'flex', gap: '2px' }}>
        {PLAYBACK_SPEEDS.map((v) => (
          <button
            type="button"
            key={v}
            data-speed={String(v)}
            data-active={s.speed === v ? 'true' : 'false'}
            onClick={() => pc.setSpeed(v)}
            style={{
              padding: '2px 6px', fontSize: '11px', borderRadius: '4px', cursor: 'pointer',
              border: `1px solid ${s.speed === v ? 'var(--accent)' : 'var(--border)'}`,
              background: s.speed === v ? 'var(--accent)' : 'transparent',
              color: s.speed === v ? '#fff' : 'var(--text-secondary)',
            }}
          >
            {`${v}×`}
          </button>
        ))}
      </span>
    </div>
  );
}
