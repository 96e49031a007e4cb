// The macro variables panel.
export { MacroVariablesPanel, type MacroVariablesPanelProps } from './MacroVariablesPanel';
export type { LoadedMacroFile, MacroFiles, SourceLabel } from './model';
export { useMacroVariables, type MacroVariablesMount } from './useMacroVariables';
