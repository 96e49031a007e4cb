// The keyboard shortcut model: the 27 bindable actions, the text form of a
// chord, the stored map and the chords the editor refuses.

export type ShortcutGroup = 'simulation' | 'editor' | 'tools' | 'modes' | 'view';
export type ShortcutScope = 'canvas' | 'global';

export interface ShortcutAction {
  id: string;
  /** English text shown in the editor. */
  label: string;
  group: ShortcutGroup;
  scope: ShortcutScope;
  defaultChord: string | null;
}

/** Action id -> chord text; null means no chord. */
export type ShortcutMap = Record<string, string | null>;

export const SHORTCUTS_STORAGE_KEY = 'gcode-simulator-shortcuts';

function action(id: string, label: string, group: ShortcutGroup, defaultChord: string | null = null): ShortcutAction {
  return { id, label, group, scope: group === 'simulation' ? 'canvas' : 'global', defaultChord };
}

export const SHORTCUT_ACTIONS: readonly ShortcutAction[] = [
  action('sim-step-forward', 'Step Forward', 'simulation', 'ArrowDown'),
  action('sim-step-backward', 'Step Backward', 'simulation', 'ArrowUp'),
  action('sim-reset', 'Reset Simulation', 'simulation', 'Escape'),
  action('find', 'Find', 'editor', 'Ctrl+F'),
  action('find-replace', 'Find & Replace', 'editor', 'Ctrl+H'),
  action('tool-offset', 'Offset / Translate', 'tools'),
  action('tool-variables', 'Macro Variables', 'tools'),
  action('tool-check', 'Check G-code', 'tools'),
  action('tool-sync', 'Sync Panel', 'tools'),
  action('tool-align', 'Align Sync', 'tools'),
  action('tool-renumber', 'Renumber N-numbers', 'tools'),
  action('tool-remove-spaces', 'Remove Spaces', 'tools'),
  action('tool-statistics', 'Statistics', 'tools'),
  action('tool-machining-calc', 'Machining Calculator', 'tools'),
  action('tool-iso-tolerance', 'ISO Tolerance Calculator', 'tools'),
  action('tool-compare', 'Compare G-code', 'tools'),
  action('tool-export-dxf', 'Export DXF', 'tools'),
  action('tool-setup-sheet', 'Generate Setup Sheet', 'tools'),
  action('tool-cam', 'CAM: Generate Toolpath', 'tools'),
  action('tool-snippet', 'Snippet Library', 'tools'),
  action('tool-optimize-mode', 'Optimize Mode', 'modes'),
  action('tool-cost-analysis', 'Cost Analysis Mode', 'modes'),
  action('view-fit', 'Fit All', 'view'),
  action('view-fit-ch1', 'Fit CH1', 'view'),
  action('view-fit-ch2', 'Fit CH2', 'view'),
  action('view-fit-both', 'Fit CH1 & CH2', 'view'),
  action('view-coords', 'Toggle Coordinates', 'view'),
];

export const SHORTCUT_GROUPS: readonly { group: ShortcutGroup; heading: string }[] = [
  { group: 'simulation', heading: 'Simulation (canvas focus)' },
  { group: 'editor', heading: 'Editor' },
  { group: 'tools', heading: 'Tools' },
  { group: 'modes', heading: 'Modes' },
  { group: 'view', heading: 'View' },
];

const ACTIONS_BY_ID = new Map(SHORTCUT_ACTIONS.map((a) => [a.id, a]));

export function shortcutAction(id: string): ShortcutAction | undefined {
  return ACTIONS_BY_ID.get(id);
}

export const DEFAULT_SHORTCUTS: Readonly<ShortcutMap> = Object.freeze(
  Object.fromEntries(SHORTCUT_ACTIONS.map((a) => [a.id, a.defaultChord])),
);

/** Chords the browser or the window manager usually keeps for itself. */
export const SYSTEM_SHORTCUTS: readonly string[] = [
  'Ctrl+W',
  'Ctrl+T',
  'Ctrl+N',
  'Ctrl+R',
  'Ctrl+Shift+I',
  'Ctrl+Shift+J',
  'Ctrl+Shift+C',
  'F5',
  'Ctrl+F5',
  'Alt+F4',
  'Ctrl+P',
  'Ctrl+Shift+P',
  'Ctrl+Tab',
  'Ctrl+Shift+Tab',
  'Ctrl+L',
  'Ctrl+D',
];

/** The parts of a key event a chord is made of. */
export interface ChordEvent {
  key?: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
}

// Presses that name no key of their own.
const NO_KEY = new Set(['Control', 'Meta', 'Alt', 'Shift', 'Dead', 'Unidentified']);

/** The chord of a key press; the empty text for a modifier alone or a key without a name. */
export function chordFromEvent(e: ChordEvent): string {
  const raw = e.key;
  // Some synthetic presses (form autofill among them) carry no key name.
  if (typeof raw !== 'string' || raw === '' || NO_KEY.has(raw)) return '';
  let key = raw;
  if (raw === ' ') key = 'Space';
  else if ([...raw].length === 1) key = raw.toUpperCase();
  const parts: string[] = [];
  // Command on a Mac does what Control does elsewhere.
  if (e.ctrlKey || e.metaKey) parts.push('Ctrl');
  if (e.altKey) parts.push('Alt');
  if (e.shiftKey) parts.push('Shift');
  parts.push(key);
  return parts.join('+');
}

export function matchesChord(e: ChordEvent, chord: string | null | undefined): boolean {
  if (typeof chord !== 'string' || chord === '') return false;
  return chordFromEvent(e) === chord;
}

const DISPLAY_NAMES: readonly [string, string][] = [
  ['ArrowUp', '↑'],
  ['ArrowDown', '↓'],
  ['ArrowLeft', '←'],
  ['ArrowRight', '→'],
  ['Escape', 'Esc'],
  ['Delete', 'Del'],
  ['Backspace', '⌫'],
  ['Space', '␣'],
];

export function displayChord(chord: string | null | undefined): string {
  if (typeof chord !== 'string' || chord === '') return '—';
  let text = chord;
  for (const [name, shown] of DISPLAY_NAMES) text = text.replace(name, shown);
  return text;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The stored map laid over the defaults. Entries of unknown actions are kept
 * (a newer version may have written them); an entry that is neither a text
 * nor null gives the default, and anything but a JSON object gives the
 * defaults, so no stored value can break a key press.
 */
export function parseShortcuts(stored: string | null): ShortcutMap {
  const map: ShortcutMap = { ...DEFAULT_SHORTCUTS };
  if (stored === null) return map;
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return map;
  }
  if (!isPlainObject(parsed)) return map;
  const entries = Object.entries(parsed).filter(([, v]) => v === null || typeof v === 'string');
  return { ...map, ...Object.fromEntries(entries) } as ShortcutMap;
}

/**
 * The first other known action, in map order, that holds `chord`. Ids of
 * unknown actions carried in the map have no label to name in the question
 * and are never reported.
 */
export function findConflict(map: ShortcutMap, chord: string, forId: string): ShortcutAction | null {
  for (const [id, bound] of Object.entries(map)) {
    if (id === forId || bound !== chord) continue;
    const known = ACTIONS_BY_ID.get(id);
    if (known) return known;
  }
  return null;
}
