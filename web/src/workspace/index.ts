// The editor workspace: editors, file bars, drops and the program pipeline.
export { EditorWorkspace, useWorkspace, type EditorWorkspaceProps, type WorkspaceApi } from './EditorWorkspace';
export { GCodeEditor, type GCodeEditorProps } from './GCodeEditor';
export { FileToolbar, type FileToolbarProps } from './FileToolbar';
export { HIGHLIGHT_DARK, HIGHLIGHT_LIGHT, escapeHtml } from './highlight';
