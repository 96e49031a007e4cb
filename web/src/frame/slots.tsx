// The parts the frame mounts, bound in one place.
export { EditorWorkspace, type EditorWorkspaceProps } from '../workspace';
export { SettingsPanel } from './SettingsPanel';
export { ChangelogDialog } from './ChangelogDialog';
export { BugReportDialog } from './BugReportDialog';
export { useUpdater, UpdateDialog, type UpdateInfo, type UpdateCheckState, type Updater } from './updater';
