// The parts the frame mounts, bound in one place. Until the workspace, the
// header's panels, the updater and the shortcut provider land, these
// stand-ins keep the frame whole: an empty workspace, and panels that cover
// the window and close on their button, Escape or a click on the backdrop.
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo } from 'preact/hooks';

export { EditorWorkspace, type EditorWorkspaceProps } from '../workspace';
export { SettingsPanel } from './SettingsPanel';
export { ChangelogDialog } from './ChangelogDialog';
export { BugReportDialog } from './BugReportDialog';

export interface UpdateInfo {
  version: string;
  body: string;
  date: string;
}

export interface UpdateCheckState {
  checking: boolean;
  available: boolean;
  installing: boolean;
  progress: number;
  updateInfo: UpdateInfo | null;
  error: string | null;
  lastChecked: number | null;
}

export interface Updater {
  state: UpdateCheckState;
  check(): Promise<void>;
  install(): Promise<void>;
}

const IDLE_UPDATE_STATE: UpdateCheckState = {
  checking: false,
  available: false,
  installing: false,
  progress: 0,
  updateInfo: null,
  error: null,
  lastChecked: null,
};

export function useUpdater(): Updater {
  return useMemo(() => ({ state: IDLE_UPDATE_STATE, check: async () => {}, install: async () => {} }), []);
}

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

export function UpdateDialog(props: { onClose(): void; updater: Updater }) {
  if (!props.updater.state.updateInfo) return null;
  return <StandInPanel onClose={props.onClose} label="update" align="centre" />;
}
