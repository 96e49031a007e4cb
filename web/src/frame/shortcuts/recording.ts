// What one key press does to the shortcut editor while it records a chord.
import {
  SYSTEM_SHORTCUTS,
  chordFromEvent,
  displayChord,
  findConflict,
  type ChordEvent,
  type ShortcutAction,
  type ShortcutMap,
} from './model';

export type RecordOutcome =
  /** A modifier alone: recording goes on. */
  | { kind: 'wait' }
  /** Escape: recording ends without change. */
  | { kind: 'cancel' }
  /** A chord the system keeps: nothing is bound, the warning is shown. */
  | { kind: 'system'; chord: string; warning: string }
  /** Bound to another action already: the question is asked. */
  | { kind: 'conflict'; chord: string; other: ShortcutAction }
  | { kind: 'assign'; chord: string };

export function systemShortcutWarning(chord: string): string {
  return `"${displayChord(chord)}" is a system shortcut and may not work reliably in all environments.`;
}

export function recordKey(e: ChordEvent, map: ShortcutMap, recordingId: string): RecordOutcome {
  if (e.key === 'Escape' && !e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey) return { kind: 'cancel' };
  const chord = chordFromEvent(e);
  if (chord === '') return { kind: 'wait' };
  if (SYSTEM_SHORTCUTS.includes(chord)) return { kind: 'system', chord, warning: systemShortcutWarning(chord) };
  const other = findConflict(map, chord, recordingId);
  if (other) return { kind: 'conflict', chord, other };
  return { kind: 'assign', chord };
}
