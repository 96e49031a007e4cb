// Which of the 17 tools stand on the workspace's toolbar (true) and which
// wait in its Misc menu (false).
import { readStorage, writeStorage } from '../../base/storage';
import type { TextKey } from '../../i18n';

export const TOOLBAR_KEYS = [
  'sync',
  'align',
  'offset',
  'variables',
  'find',
  'check',
  'statistics',
  'machiningCalc',
  'isoTolerance',
  'compare',
  'renumber',
  'removeSpaces',
  'beautify',
  'exportDxf',
  'setupSheet',
  'cam',
  'snippet',
] as const;

export type ToolbarKey = (typeof TOOLBAR_KEYS)[number];
export type ToolbarConfig = Record<ToolbarKey, boolean>;

export const TOOLBAR_DEFAULTS: Readonly<ToolbarConfig> = Object.freeze({
  sync: true,
  align: true,
  offset: true,
  variables: true,
  find: true,
  check: true,
  statistics: false,
  machiningCalc: false,
  isoTolerance: false,
  compare: false,
  renumber: false,
  removeSpaces: false,
  beautify: false,
  exportDxf: false,
  setupSheet: false,
  cam: false,
  snippet: false,
});

/** The translation key of each tool's label, in dialog order. */
export const TOOLBAR_LABEL_KEYS: Readonly<Record<ToolbarKey, TextKey>> = {
  sync: 'toolbarSync',
  align: 'toolbarAlign',
  offset: 'posun',
  variables: 'variables',
  find: 'findLabel',
  check: 'lintCheck',
  statistics: 'statistics',
  machiningCalc: 'machiningCalc',
  isoTolerance: 'isoToleranceCalc',
  compare: 'compareGcode',
  renumber: 'renumberNNumbers',
  removeSpaces: 'removeSpaces',
  beautify: 'beautifyGcode',
  exportDxf: 'exportDxf',
  setupSheet: 'generateSetupSheet',
  cam: 'camGenerateToolpath',
  snippet: 'snippetLibrary',
};

export const TOOLBAR_CONFIG_STORAGE_KEY = 'gcode-simulator-toolbar-config';

/**
 * The stored record over the defaults. A flag that is not a boolean keeps its
 * default, and anything but a JSON object gives the defaults.
 */
export function parseToolbarConfig(stored: string | null): ToolbarConfig {
  const config: ToolbarConfig = { ...TOOLBAR_DEFAULTS };
  if (stored === null) return config;
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return config;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return config;
  const record = parsed as Record<string, unknown>;
  for (const key of TOOLBAR_KEYS) {
    const value = record[key];
    if (typeof value === 'boolean') config[key] = value;
  }
  return config;
}

export function readToolbarConfig(): ToolbarConfig {
  return parseToolbarConfig(readStorage(TOOLBAR_CONFIG_STORAGE_KEY));
}

export function storeToolbarConfig(config: ToolbarConfig): void {
  writeStorage(TOOLBAR_CONFIG_STORAGE_KEY, JSON.stringify(config));
}
