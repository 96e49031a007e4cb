// The parts the main window mounts, bound in one place.
export { EditorWorkspace, type EditorWorkspaceProps } from '../workspace';
export { SettingsPanel } from '../frame/SettingsPanel';
export { ChangelogDialog } from '../frame/ChangelogDialog';
export { BugReportDialog } from '../frame/BugReportDialog';
export { useUpdater, UpdateDialog, type UpdateInfo, type UpdateCheckState, type Updater } from '../frame/updater';
