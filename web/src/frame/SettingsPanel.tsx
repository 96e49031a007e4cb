// The settings panel under the header: language, theme, the shortcut editor
// and the update service with its automatic check at start.
import { useEffect, useState } from 'preact/hooks';
import { readStorage } from '../base/storage';
import { useLang, type LangCode } from '../i18n';
import { useTheme } from '../theme';
import { FALLBACK_VERSION_TEXT, queryAppVersion } from './app-version';
import { Flag } from './flags';
import { HeaderPanel, cardBase, closeButtonStyle } from './HeaderPanel';
import { LAST_CHECK_KEY, lastCheckText, readAutoCheck, writeAutoCheck } from './settings';
import { KeyboardShortcutsDialog } from './shortcuts/KeyboardShortcutsDialog';
import type { Updater } from './updater';

export interface SettingsPanelProps {
  onClose(): void;
  updater: Updater;
  onOpenUpdateDialog(): void;
}

const LANGUAGES: readonly { code: LangCode; label: string }[] = [
  { code: 'en', label: 'English' },
  { code: 'de', label: 'Deutsch' },
  { code: 'pl', label: 'Polski' },
  { code: 'cz', label: 'Čeština' },
  { code: 'sk', label: 'Slovenčina' },
];

const heading = { fontSize: '10px', fontWeight: 700, letterSpacing: '0.06em', textTransform: 'uppercase' as const, color: 'var(--text-muted)', margin: '12px 0 6px' };
const rowButton = (active: boolean) => ({
  display: 'flex', alignItems: 'center', gap: '8px', width: '100%', padding: '5px 8px', marginBottom: '2px',
  borderRadius: '6px', border: 'none', cursor: 'pointer', fontSize: '12px', textAlign: 'left' as const,
  background: active ? 'var(--accent)' : 'transparent', color: active ? '#fff' : 'var(--text-primary)',
});

export function SettingsPanel({ onClose, updater, onOpenUpdateDialog }: SettingsPanelProps) {
  const { lang, setLang, t } = useLang();
  const { theme, setTheme } = useTheme();
  const [version, setVersion] = useState(FALLBACK_VERSION_TEXT);
  const [autoCheck, setAutoCheck] = useState(readAutoCheck);
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const { state } = updater;

  useEffect(() => {
    let live = true;
    queryAppVersion().then(
      (v) => {
        if (live) setVersion('v' + v);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const flipAutoCheck = () => {
    const next = !autoCheck;
    setAutoCheck(next);
    writeAutoCheck(next);
  };

  return (
    <HeaderPanel
      name="settings"
      onClose={onClose}
      backdrop="rgba(0,0,0,0.5)"
      cardStyle={{ ...cardBase, width: '288px', right: '16px', top: '56px', padding: '10px 12px 12px', maxHeight: 'calc(100vh - 72px)', overflowY: 'auto' }}
    >
      <div style={{ display: 'flex', alignItems: 'center' }}>
        <span style={{ flex: 1, fontWeight: 700 }}>⚙ Settings</span>
        <button type="button" class="app-panel-close" style={closeButtonStyle} onClick={onClose}>
          ✕
        </button>
      </div>

      <div style={heading}>Language</div>
      {LANGUAGES.map((l) => (
        <button type="button" key={l.code} data-lang={l.code} data-active={lang === l.code ? 'true' : 'false'} style={rowButton(lang === l.code)} onClick={() => setLang(l.code)}>
          <Flag code={l.code} />
          <span style={{ flex: 1 }}>{l.label}</span>
          {lang === l.code && <span>✓</span>}
        </button>
      ))}

      <div style={heading}>Theme</div>
      <div style={{ display: 'flex', border: '1px solid var(--border)', borderRadius: '6px', overflow: 'hidden' }}>
        {(['dark', 'light'] as const).map((name) => (
          <button
            type="button"
            key={name}
            data-theme-choice={name}
            onClick={() => setTheme(name)}
            style={{ flex: 1, padding: '6px', border: 'none', cursor: 'pointer', fontSize: '12px', background: theme === name ? 'var(--accent)' : 'transparent', color: theme === name ? '#fff' : 'var(--text-primary)' }}
          >
            {name === 'dark' ? '🌙 Dark' : '☀️ Light'}
          </button>
        ))}
      </div>

      <div style={heading}>Keyboard Shortcuts</div>
      <button type="button" data-action="shortcuts" style={{ ...rowButton(false), border: '1px solid var(--border)' }} onClick={() => setShortcutsOpen(true)}>
        <span>⌨</span>
        <span>Customize keyboard shortcuts…</span>
      </button>

      <div style={heading}>{t('updateSection')}</div>
      <div data-update-row="version" style={{ display: 'flex', justifyContent: 'space-between', fontSize: '12px', marginBottom: '4px' }}>
        <span style={{ color: 'var(--text-secondary)' }}>{t('updateCurrentVersion')}</span>
        <span style={{ fontFamily: 'monospace' }}>{version}</span>
      </div>
      <div data-update-row="last-checked" style={{ display: 'flex', justifyContent: 'space-between', gap: '8px', fontSize: '12px', marginBottom: '8px' }}>
        <span style={{ color: 'var(--text-secondary)' }}>{t('updateLastChecked')}</span>
        <span data-last-checked>{lastCheckText(state.lastChecked, readStorage(LAST_CHECK_KEY), t('updateNever'))}</span>
      </div>
      {state.available && state.updateInfo ? (
        <button
          type="button"
          data-action="update-available"
          onClick={() => {
            onClose();
            onOpenUpdateDialog();
          }}
          style={{ width: '100%', padding: '6px', borderRadius: '6px', border: 'none', cursor: 'pointer', background: '#dc2626', color: '#fff', fontSize: '12px' }}
        >
          {`🔴 ${t('updateAvailable')} — ${state.updateInfo.version}`}
        </button>
      ) : (
        <button
          type="button"
          data-action="check-updates"
          disabled={state.checking}
          onClick={() => void updater.check().catch(() => {})}
          style={{ width: '100%', padding: '6px', borderRadius: '6px', border: '1px solid var(--border)', cursor: state.checking ? 'default' : 'pointer', background: 'transparent', color: 'var(--text-primary)', fontSize: '12px' }}
        >
          {state.checking ? t('updateChecking') : t('updateCheck')}
        </button>
      )}
      {state.error && (
        <div data-update-error style={{ color: '#ef4444', fontSize: '11px', marginTop: '6px' }}>
          {`${t('updateError')}: ${state.error}`}
        </div>
      )}
      {state.lastChecked !== null && !state.available && (
        <div data-update-current style={{ color: '#22c55e', fontSize: '11px', marginTop: '6px' }}>
          {t('updateUpToDate')}
        </div>
      )}
      <button
        type="button"
        data-action="auto-check"
        data-on={autoCheck ? 'true' : 'false'}
        onClick={flipAutoCheck}
        style={{ display: 'flex', alignItems: 'center', gap: '8px', marginTop: '10px', border: 'none', background: 'transparent', color: 'var(--text-primary)', cursor: 'pointer', fontSize: '12px', padding: 0, textAlign: 'left' }}
      >
        <span style={{ position: 'relative', width: '28px', height: '16px', borderRadius: '8px', flexShrink: 0, background: autoCheck ? 'var(--accent)' : 'var(--border)' }}>
          <span style={{ position: 'absolute', top: '2px', left: autoCheck ? '14px' : '2px', width: '12px', height: '12px', borderRadius: '50%', background: '#fff' }} />
        </span>
        <span>{t('updateAutoCheck')}</span>
      </button>
      {shortcutsOpen && <KeyboardShortcutsDialog onClose={() => setShortcutsOpen(false)} />}
    </HeaderPanel>
  );
}
