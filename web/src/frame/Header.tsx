// The main window's header: icon and wordmark on the left; undo, redo,
// settings, bug report and the version (changelog) button on the right.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useLang } from '../i18n';
import { runFocusedEditorCommand } from '../base/editor';

export interface HeaderProps {
  versionText: string;
  settingsOpen: boolean;
  bugReportOpen: boolean;
  changelogOpen: boolean;
  updateAvailable: boolean;
  onToggleSettings(): void;
  onToggleBugReport(): void;
  onToggleChangelog(): void;
}

// Runs the document's own editing command on the focused field; the press
// itself must not take the focus away from that field.
function editCommand(command: 'undo' | 'redo') {
  return (e: MouseEvent) => {
    e.preventDefault();
    // The program editors keep a history each; other fields use the page's own.
    if (!runFocusedEditorCommand(command)) document.execCommand(command);
  };
}

function GearIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true">
      <circle cx="12" cy="12" r="3" />
      <path d="M19.4 15a1.65 1.65 0 0 0 .33 1.82l.06.06a2 2 0 1 1-2.83 2.83l-.06-.06a1.65 1.65 0 0 0-1.82-.33 1.65 1.65 0 0 0-1 1.51V21a2 2 0 1 1-4 0v-.09A1.65 1.65 0 0 0 9 19.4a1.65 1.65 0 0 0-1.82.33l-.06.06a2 2 0 1 1-2.83-2.83l.06-.06A1.65 1.65 0 0 0 4.68 15a1.65 1.65 0 0 0-1.51-1H3a2 2 0 1 1 0-4h.09A1.65 1.65 0 0 0 4.6 9a1.65 1.65 0 0 0-.33-1.82l-.06-.06a2 2 0 1 1 2.83-2.83l.06.06A1.65 1.65 0 0 0 9 4.68a1.65 1.65 0 0 0 1-1.51V3a2 2 0 1 1 4 0v.09a1.65 1.65 0 0 0 1 1.51 1.65 1.65 0 0 0 1.82-.33l.06-.06a2 2 0 1 1 2.83 2.83l-.06.06A1.65 1.65 0 0 0 19.4 9a1.65 1.65 0 0 0 1.51 1H21a2 2 0 1 1 0 4h-.09a1.65 1.65 0 0 0-1.51 1z" />
    </svg>
  );
}

function AlertIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true">
      <circle cx="12" cy="12" r="10" />
      <line x1="12" y1="8" x2="12" y2="12" />
      <line x1="12" y1="16" x2="12.01" y2="16" />
    </svg>
  );
}

function Wordmark() {
  const [failed, setFailed] = useState(false);
  const img = useRef<HTMLImageElement>(null);
  // The image may have failed before the page script took over the markup,
  // when no error handler was attached yet.
  useEffect(() => {
    const el = img.current;
    if (el && el.complete && el.naturalWidth === 0) setFailed(true);
  }, []);
  if (failed) return null;
  return <img ref={img} class="app-wordmark" src="/dravelin-logo.png" alt="Dravelin" onError={() => setFailed(true)} />;
}

export function Header(props: HeaderProps) {
  const { t } = useLang();
  return (
    <header class="app-header">
      <div class="app-header-left">
        <img class="app-icon" src="/app-icon.png" alt="Velquor" />
        <div class="app-brand">
          <span>Velquor CNC Editor by</span>
          <Wordmark />
        </div>
      </div>
      <div class="app-header-right">
        <button type="button" class="app-header-button" title="Undo (Ctrl+Z)" onMouseDown={editCommand('undo')}>
          ←
        </button>
        <button type="button" class="app-header-button" title="Redo (Ctrl+Y)" onMouseDown={editCommand('redo')}>
          →
        </button>
        <span class="app-separator" />
        <button
          type="button"
          class={`app-header-button${props.settingsOpen ? ' is-accent' : ''}`}
          title="Settings"
          data-action="settings"
          onClick={props.onToggleSettings}
        >
          <GearIcon />
          {props.updateAvailable && <span class="app-badge">1</span>}
        </button>
        <button
          type="button"
          class={`app-header-button${props.bugReportOpen ? ' is-red' : ''}`}
          title={t('bugReportBtn')}
          data-action="bug-report"
          onClick={props.onToggleBugReport}
        >
          <AlertIcon />
        </button>
        <span class="app-separator" />
        <button
          type="button"
          class={`app-header-button app-version${props.changelogOpen ? ' is-accent' : ''}`}
          title="Changelog"
          data-action="changelog"
          onClick={props.onToggleChangelog}
        >
          {props.versionText}
        </button>
      </div>
    </header>
  );
}
