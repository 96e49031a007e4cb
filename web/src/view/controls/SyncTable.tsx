// The table of the two channels' sync points: code, where each channel
// reaches it, and a warning where one side is missing. A click on a row
// shows that point in both editors.
import { useLang } from '../../i18n';
import type { SyncPoint } from '../../core/sync';
import { K1_COLOR, K2_COLOR } from './styles';

const WARN = '#facc15';

export interface SyncTableProps {
  syncPoints: readonly SyncPoint[];
  dialect: string;
  onRowClick(point: SyncPoint): void;
}

export interface SyncRowTexts {
  code: string;
  codeColor: string;
  k1: string | null;
  k2: string | null;
}

// Exported for its tests, which check it alone; in the page only `SyncTable` calls it.
/** The texts of one row; a missing side is null (shown as a warning). */
export function syncRowTexts(p: SyncPoint, siemens: boolean): SyncRowTexts {
  const codeColor = p.status === 'paired' ? '#ffffff' : p.status === 'k1-only' ? K1_COLOR : K2_COLOR;
  const k1 = p.k1 ? (siemens ? (p.k1Type === 'setm' ? `SET(${p.mCode})` : `WAIT(${p.mCode})`) : `N${p.k1.lineNumber}`) : null;
  const k2 = p.k2 ? (siemens ? (p.k2Type === 'waitmc' ? `WAITMC(${p.mCode})` : `WAIT(${p.mCode})`) : `N${p.k2.lineNumber}`) : null;
  return { code: siemens ? `WAITM(${p.mCode})` : `M${p.mCode}`, codeColor, k1, k2 };
}

const cell = { padding: '2px 8px', whiteSpace: 'nowrap' as const };

export function SyncTable({ syncPoints, dialect, onRowClick }: SyncTableProps) {
  const { t } = useLang();
  if (syncPoints.length === 0) return null;
  const siemens = dialect === 'siemens';
  return (
    <div class="vq-sync-table" style={{ maxHeight: '144px', overflowY: 'auto', background: 'var(--bg-secondary)', borderBottom: '1px solid var(--border)', fontSize: '11px', fontFamily: 'monospace' }}>
      <table style={{ borderCollapse: 'collapse', width: '100%' }}>
        <thead>
          <tr style={{ color: 'var(--text-secondary)', textAlign: 'left' }}>
            <th style={cell}>{`🔗 ${t(siemens ? 'syncMarkerHeader' : 'syncCodeHeader')}`}</th>
            <th style={{ ...cell, color: K1_COLOR }}>{t('k1Name')}</th>
            <th style={{ ...cell, color: K2_COLOR }}>{t('k2Name')}</th>
          </tr>
        </thead>
        <tbody>
          {syncPoints.map((p, i) => {
            const r = syncRowTexts(p, siemens);
            return (
              <tr key={`${p.mCode}:${i}`} data-sync-row={p.mCode} onClick={() => onRowClick(p)} style={{ cursor: 'pointer', borderTop: '1px solid var(--border)' }}>
                <td style={{ ...cell, color: r.codeColor, fontWeight: 700 }}>{r.code}</td>
                <td style={{ ...cell, color: r.k1 === null ? WARN : 'var(--text-primary)' }}>{r.k1 ?? '⚠'}</td>
                <td style={{ ...cell, color: r.k2 === null ? WARN : 'var(--text-primary)' }}>{r.k2 ?? '⚠'}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
