// The update dialog: the offered release, its notes, the progress of an
// installation and its failure. It cannot be closed while installing.
import { useEffect, useRef } from 'preact/hooks';
import { useLang } from '../../i18n';
import type { Updater } from './useUpdater';

export interface UpdateDialogProps {
  onClose(): void;
  updater: Updater;
}

const S = {
  backdrop: {
    position: 'fixed', inset: 0, zIndex: 10001, background: 'rgba(0, 0, 0, 0.6)',
    display: 'flex', alignItems: 'center', justifyContent: 'center',
  },
  card: {
    width: '420px', maxWidth: 'calc(100vw - 32px)', boxSizing: 'border-box', padding: '16px',
    background: 'var(--bg-card)', border: '1px solid var(--border)', borderRadius: '10px',
    boxShadow: '0 12px 40px rgba(0, 0, 0, 0.45)', color: 'var(--text-primary)',
    display: 'flex', flexDirection: 'column', gap: '10px',
  },
  titleRow: { display: 'flex', alignItems: 'center', gap: '8px' },
  title: { flex: 1, fontSize: '14px', fontWeight: 600 },
  close: { border: 'none', background: 'transparent', color: 'var(--text-secondary)', cursor: 'pointer', fontSize: '14px' },
  date: { fontSize: '11px', color: 'var(--text-muted)', fontFamily: "'JetBrains Mono', monospace" },
  heading: { fontSize: '11px', fontVariant: 'small-caps', letterSpacing: '0.05em', color: 'var(--text-secondary)', marginBottom: '4px' },
  notes: {
    margin: 0, maxHeight: '192px', overflowY: 'auto', whiteSpace: 'pre-wrap', overflowWrap: 'anywhere',
    fontSize: '12px', fontFamily: 'inherit', color: 'var(--text-primary)',
  },
  status: { fontSize: '12px', color: 'var(--text-secondary)', marginBottom: '6px' },
  track: { height: '8px', width: '100%', background: 'var(--bg-secondary)', borderRadius: '4px', overflow: 'hidden' },
  fill: { height: '100%', background: 'var(--accent)', transition: 'width 300ms' },
  error: {
    padding: '8px', fontSize: '12px', color: 'var(--red)', border: '1px solid var(--red)', borderRadius: '6px',
    background: 'rgba(248, 113, 113, 0.1)',
  },
  buttons: { display: 'flex', gap: '8px' },
  now: {
    flex: 1, padding: '8px', border: 'none', borderRadius: '6px', background: 'var(--accent)', color: '#fff',
    fontWeight: 600, cursor: 'pointer',
  },
  later: {
    padding: '8px 14px', border: '1px solid var(--border)', borderRadius: '6px', background: 'transparent',
    color: 'var(--text-secondary)', cursor: 'pointer',
  },
} as const;

export function UpdateDialog({ onClose, updater }: UpdateDialogProps) {
  const { t } = useLang();
  const { state, install } = updater;
  const installing = useRef(state.installing);
  installing.current = state.installing;
  const pressedOnBackdrop = useRef(false);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !installing.current) onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onClose]);

  const info = state.updateInfo;
  if (!info) return null;
  // Only a click that began on the backdrop closes: a text selection dragged
  // out of the notes that ends there closes nothing.
  const closeUnlessInstalling = (e: MouseEvent) => {
    const began = pressedOnBackdrop.current;
    pressedOnBackdrop.current = false;
    if (began && e.target === e.currentTarget && !installing.current) onClose();
  };
  const title = t('updateTitle').replace('{version}', () => info.version);
  const width = state.progress === 0 ? 5 : state.progress;

  return (
    <div
      class="update-dialog-backdrop"
      data-panel="update"
      style={S.backdrop}
      onMouseDown={(e) => {
        pressedOnBackdrop.current = e.target === e.currentTarget;
      }}
      onClick={closeUnlessInstalling}
    >
      <div class="update-dialog" role="dialog" aria-label={title} style={S.card} onClick={(e) => e.stopPropagation()}>
        <div style={S.titleRow}>
          <span class="update-dialog-title" style={S.title}>
            {'🔄 ' + title}
          </span>
          {!state.installing && (
            <button type="button" class="update-dialog-close" style={S.close} onClick={onClose}>
              ✕
            </button>
          )}
        </div>
        {info.date ? (
          <div class="update-dialog-date" style={S.date}>
            {info.date}
          </div>
        ) : null}
        {info.body ? (
          <div class="update-dialog-notes">
            <div style={S.heading}>{t('updateChangelog')}</div>
            <pre style={S.notes}>{info.body}</pre>
          </div>
        ) : null}
        {state.installing && (
          <div class="update-dialog-progress">
            <div class="update-dialog-status" style={S.status}>
              {state.progress < 100 ? t('updateInstalling') : t('updateDone')}
            </div>
            <div style={S.track}>
              <div class="update-dialog-fill" style={{ ...S.fill, width: `${width}%` }} />
            </div>
          </div>
        )}
        {state.error != null && (
          <div class="update-dialog-error" style={S.error}>
            {t('updateError') + ': ' + state.error}
          </div>
        )}
        {!state.installing && (
          <div style={S.buttons}>
            <button type="button" class="update-dialog-now" style={S.now} onClick={() => void install().catch(() => {})}>
              {t('updateNow')}
            </button>
            <button type="button" class="update-dialog-later" style={S.later} onClick={onClose}>
              {t('updateLater')}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
