export {
  SHORTCUT_ACTIONS,
  SHORTCUT_GROUPS,
  DEFAULT_SHORTCUTS,
  SYSTEM_SHORTCUTS,
  SHORTCUTS_STORAGE_KEY,
  chordFromEvent,
  matchesChord,
  displayChord,
  parseShortcuts,
  findConflict,
  shortcutAction,
  type ShortcutAction,
  type ShortcutMap,
  type ShortcutGroup,
  type ShortcutScope,
  type ChordEvent,
} from './model';
export { ShortcutProvider, useShortcuts, dispatchShortcut, type ShortcutsRecord, type ShortcutHandler } from './ShortcutProvider';
export { KeyboardShortcutsDialog } from './KeyboardShortcutsDialog';
