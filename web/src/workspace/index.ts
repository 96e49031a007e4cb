// The editor workspace: editors, file bars, drops and the program pipeline.
export { EditorWorkspace } from './EditorWorkspace';
export type { EditorWorkspaceProps, SetupSheetInput, WorkspaceApi } from './api';
export { GCodeEditor, runFocusedEditorCommand, type EditorHandle, type GCodeEditorProps, type LineRange } from './GCodeEditor';
export { FileToolbar, type FileToolbarProps } from './FileToolbar';
export { HIGHLIGHT_DARK, HIGHLIGHT_LIGHT, escapeHtml } from './highlight';
export { downloadText, openWithPicker, saveWithPicker, writeOrDownload, type OpenedFile, type SourceFile } from './files';
export { PROGRAM_EXTENSIONS, normalizeLineEnds } from './text';
