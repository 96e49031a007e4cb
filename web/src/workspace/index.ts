// The editor workspace: editors, file bars, drops and the program pipeline.
export { EditorWorkspace } from './EditorWorkspace';
export type { EditorWorkspaceProps, SetupSheetInput, WorkspaceApi } from './api';
