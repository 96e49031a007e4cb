// The statistics side panel: machining times, distances and counts of the
// programs on screen, for K1 alone or for K1, K2 and both together.
import { useMemo, useState } from 'preact/hooks';
import type { MachineConfig, Move, SyncPoint } from '../core';
import { numberFieldAttrs } from '../base/number-field';
import { useLang, type TextKey } from '../i18n';
import {
  STAT_ROWS, STATS_RAPID_DEFAULT, cellText, pipelineStatisticsColumns, statisticsColumns, statsRapidRate,
} from './statistics';

export interface StatisticsPanelProps {
  moves1: readonly Move[];
  moves2: readonly Move[];
  is2ch: boolean;
  /** Handed over by the workspace; the panel times rapids at its own rate. */
  machineConfig?: MachineConfig;
  syncPoints: readonly SyncPoint[];
  /**
   * The moves are the pipeline's final lists: the core totals the lists it
   * holds (moves1 and moves2 then only tell when they changed).
   */
  fromPipeline?: boolean;
  onClose(): void;
}

const K1_COLOR = '#00E5FF';
const K2_COLOR = '#FF6D00';
const TOTAL_COLOR = 'var(--green)';

export function StatisticsPanel({ moves1, moves2, is2ch, syncPoints, fromPipeline, onClose }: StatisticsPanelProps) {
  const { t } = useLang();
  const tx = t;
  const [rapidText, setRapidText] = useState(String(STATS_RAPID_DEFAULT));
  const rapidRate = statsRapidRate(rapidText);
  const columns = useMemo(
    () =>
      fromPipeline
        ? pipelineStatisticsColumns(is2ch, syncPoints, rapidRate)
        : statisticsColumns(moves1, is2ch ? moves2 : [], is2ch, syncPoints, rapidRate),
    [moves1, moves2, is2ch, syncPoints, rapidRate, fromPipeline],
  );

  const head = { padding: '4px 8px', fontSize: '11px', fontWeight: 700, textAlign: 'right' as const, borderBottom: '1px solid var(--border)' };
  const colColors = is2ch ? [K1_COLOR, K2_COLOR, TOTAL_COLOR] : [K1_COLOR];
  const colKeys: TextKey[] = is2ch ? ['k1Name', 'k2Name', 'total'] : ['k1Name'];

  return (
    <div
      data-panel="statistics"
      style={{
        width: is2ch ? '480px' : '300px',
        minWidth: is2ch ? '440px' : '260px',
        height: '100%',
        display: 'flex',
        flexDirection: 'column',
        borderLeft: '1px solid var(--border)',
        background: 'var(--bg-secondary)',
        color: 'var(--text-primary)',
        fontSize: '12px',
      }}
    >
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', padding: '8px 10px', borderBottom: '1px solid var(--border)', fontWeight: 700 }}>
        <span>{tx('statsTitle')}</span>
        <button type="button" data-action="close" onClick={onClose} style={{ background: 'transparent', border: 'none', color: 'var(--text-secondary)', cursor: 'pointer', fontSize: '14px' }}>
          ✕
        </button>
      </div>
      <div style={{ display: 'flex', alignItems: 'center', gap: '6px', padding: '6px 10px', borderBottom: '1px solid var(--border)' }}>
        <span>{tx('rapidSpeed')}</span>
        <input
          {...numberFieldAttrs(rapidText)}
          data-field="rapidRate"
          value={rapidText}
          onInput={(e) => setRapidText(e.currentTarget.value)}
          style={{ width: '90px', padding: '2px 4px', background: 'var(--bg-primary)', color: 'var(--text-primary)', border: '1px solid var(--border)', borderRadius: '3px', fontSize: '12px' }}
        />
        <span style={{ fontSize: '11px', color: 'var(--text-muted)' }}>mm/min</span>
      </div>
      <div style={{ flex: 1, minHeight: 0, overflowY: 'auto' }}>
        <table style={{ width: '100%', borderCollapse: 'collapse' }}>
          <thead>
            <tr>
              <th style={{ ...head, textAlign: 'left' }}>{tx('metric')}</th>
              {colKeys.map((k, i) => (
                <th key={k} data-column={k} style={{ ...head, color: colColors[i] }}>
                  {tx(k)}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {STAT_ROWS.map((row, r) => {
              const total = row.key === 'totalTime';
              return (
                <tr
                  key={row.key}
                  data-row={row.key}
                  style={{ background: r % 2 === 1 ? 'rgba(255,255,255,0.03)' : 'transparent', fontWeight: total ? 700 : 400, borderTop: total ? '1px solid var(--border)' : undefined }}
                >
                  <td style={{ padding: '4px 8px' }}>{tx(row.key)}</td>
                  {columns.map((stats, c) => {
                    const cell = cellText(stats[row.field], row.format);
                    return (
                      <td key={c} data-cell={colKeys[c]} style={{ padding: '4px 8px', textAlign: 'right', fontFamily: 'monospace' }}>
                        {row.format === 'time' ? (
                          <>
                            <div data-value>{cell.main}</div>
                            <div style={{ fontSize: '10px', color: 'var(--text-muted)' }}>{cell.sub}</div>
                          </>
                        ) : (
                          <>
                            <span data-value>{cell.main}</span>
                            {cell.sub && <span style={{ fontSize: '10px', color: 'var(--text-muted)' }}>{` ${cell.sub}`}</span>}
                          </>
                        )}
                      </td>
                    );
                  })}
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </div>
  );
}
