// The parts the frame mounts, bound in one place. Until the workspace, the
// header's panels and the shortcut provider land, these
// stand-ins keep the frame whole: an empty workspace, and panels that cover
// the window and close on their button, Escape or a click on the backdrop.
import type { ComponentChildren } from 'preact';
import { useEffect } from 'preact/hooks';
import type { Updater } from './updater';

export { EditorWorkspace, type EditorWorkspaceProps } from '../workspace';

export { useUpdater, UpdateDialog, type UpdateInfo, type UpdateCheckState, type Updater } from './updater';

export function ShortcutProvider({ children }: { children?: ComponentChildren }) {
  return <>{children}</>;
}

function StandInPanel({ onClose, label, align }: { onClose(): void; label: string; align: 'right' | 'centre' }) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div class="app-panel-backdrop" data-panel={label} onClick={onClose}>
      <div
        class={`app-panel-card is-${align}`}
        role="dialog"
        aria-label={label}
        onClick={(e) => e.stopPropagation()}
      >
        <button type="button" class="app-panel-close" onClick={onClose}>
          ✕
        </button>
      </div>
    </div>
  );
}

export function SettingsPanel(props: { onClose(): void; updater: Updater; onOpenUpdateDialog(): void }) {
  return <StandInPanel onClose={props.onClose} label="settings" align="right" />;
}

export function ChangelogDialog(props: { onClose(): void }) {
  return <StandInPanel onClose={props.onClose} label="changelog" align="right" />;
}

export function BugReportDialog(props: {
  onClose(): void;
  appVersion: string;
  gcode: string;
  gcode2: string;
  is2ch: boolean;
}) {
  return <StandInPanel onClose={props.onClose} label="bug-report" align="centre" />;
}
