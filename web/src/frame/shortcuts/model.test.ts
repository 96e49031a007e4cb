import { describe, expect, it, vi } from 'vitest';
import {
  DEFAULT_SHORTCUTS,
  SHORTCUT_ACTIONS,
  chordFromEvent,
  displayChord,
  findConflict,
  matchesChord,
  parseShortcuts,
  type ChordEvent,
} from './model';
import { dispatchShortcut } from './ShortcutProvider';
import { recordKey } from './recording';

describe('chordFromEvent', () => {
  it.each<[ChordEvent, string]>([
    [{ key: '!', shiftKey: true }, 'Shift+!'], // a shifted digit keeps the character it gives
    [{ key: 'x', ctrlKey: true, metaKey: true }, 'Ctrl+X'], // Control and Command are one modifier
    [{ key: ' ', ctrlKey: true }, 'Ctrl+Space'],
    [{ key: 'Dead' }, ''],
    [{ key: 'F12', ctrlKey: true, altKey: true, shiftKey: true }, 'Ctrl+Alt+Shift+F12'],
    [{ key: 'A', shiftKey: true }, 'Shift+A'],
    [{ key: 'a', ctrlKey: true, shiftKey: true }, 'Ctrl+Shift+A'],
    [{ key: 'f', metaKey: true }, 'Ctrl+F'],
    [{ key: 'ArrowLeft', altKey: true, shiftKey: true }, 'Alt+Shift+ArrowLeft'],
    [{ key: ' ' }, 'Space'],
    [{ key: 'F2' }, 'F2'],
    [{ key: 'Control', ctrlKey: true }, ''], // a modifier alone
    [{ key: 'Shift', shiftKey: true }, ''],
    [{ key: 'Meta', metaKey: true }, ''],
    [{ key: 'Alt', altKey: true }, ''],
    [{ key: 'Unidentified' }, ''],
    [{ ctrlKey: true }, ''], // autofill presses carry no key name
  ])('%o gives %s', (event, chord) => {
    expect(chordFromEvent(event)).toBe(chord);
  });

  it('matches only a chord that is set', () => {
    expect(matchesChord({ key: 'f', ctrlKey: true }, 'Ctrl+F')).toBe(true);
    expect(matchesChord({ key: 'f', ctrlKey: true, shiftKey: true }, 'Ctrl+F')).toBe(false);
    expect(matchesChord({ key: 'Shift', shiftKey: true }, '')).toBe(false);
    expect(matchesChord({ key: 'Shift', shiftKey: true }, null)).toBe(false);
  });
});

describe('displayChord', () => {
  it.each<[string | null, string]>([
    [null, '—'],
    ['', '—'],
    ['Ctrl+ArrowUp', 'Ctrl+↑'],
    ['ArrowDown', '↓'],
    ['Alt+ArrowLeft', 'Alt+←'],
    ['Shift+ArrowRight', 'Shift+→'],
    ['Escape', 'Esc'],
    ['Shift+Delete', 'Shift+Del'],
    ['Ctrl+Backspace', 'Ctrl+⌫'], // not "Back␣"
    ['Ctrl+Space', 'Ctrl+␣'],
    ['Ctrl+Shift+F', 'Ctrl+Shift+F'],
  ])('%s shows as %s', (chord, shown) => {
    expect(displayChord(chord)).toBe(shown);
  });
});

describe('stored shortcut map', () => {
  it('has the 27 actions with their defaults', () => {
    expect(SHORTCUT_ACTIONS).toHaveLength(27);
    expect(DEFAULT_SHORTCUTS['find']).toBe('Ctrl+F');
    expect(DEFAULT_SHORTCUTS['sim-reset']).toBe('Escape');
    expect(DEFAULT_SHORTCUTS['tool-cam']).toBeNull();
  });

  it.each<[string, string | null, Record<string, unknown>]>([
    ['nothing stored', null, {}],
    ['unreadable JSON', '{"find":', {}],
    ['an array', '["Ctrl+K"]', {}],
    ['a number', '7', {}],
    ['null', 'null', {}],
    ['a number as a chord', '{"find": 5, "tool-cam": "Ctrl+K"}', { 'tool-cam': 'Ctrl+K' }],
    ['an object as a chord', '{"find-replace": {"k": 1}}', {}],
    ['a removed chord', '{"find": null}', { find: null }],
    ['an unknown action', '{"later-action": "Ctrl+J"}', { 'later-action': 'Ctrl+J' }],
  ])('%s: the defaults with the good entries', (_, stored, overrides) => {
    expect(parseShortcuts(stored)).toEqual({ ...DEFAULT_SHORTCUTS, ...overrides });
  });

  it('names only known actions in a conflict', () => {
    const map = { 'later-action': 'Ctrl+J', ...DEFAULT_SHORTCUTS, 'tool-cam': 'Ctrl+J' };
    expect(findConflict(map, 'Ctrl+J', 'tool-check')?.id).toBe('tool-cam');
    expect(findConflict({ ...DEFAULT_SHORTCUTS, 'later-action': 'Ctrl+K' }, 'Ctrl+K', 'tool-check')).toBeNull();
    expect(findConflict(DEFAULT_SHORTCUTS, 'Ctrl+F', 'find')).toBeNull(); // its own chord again
  });
});

describe('global dispatch', () => {
  const press = (key: string, mods: Partial<ChordEvent> = {}) => ({ key, ...mods, preventDefault: vi.fn() });

  it('runs the first registered global action whose chord matches, and only that one', () => {
    const first = vi.fn();
    const second = vi.fn();
    const registry = new Map([
      ['tool-check', first],
      ['tool-cam', second],
    ]);
    const map = { ...DEFAULT_SHORTCUTS, 'tool-check': 'Ctrl+K', 'tool-cam': 'Ctrl+K' };
    const e = press('k', { ctrlKey: true });
    expect(dispatchShortcut(registry, map, e)).toBe(true);
    expect(first).toHaveBeenCalledOnce();
    expect(second).not.toHaveBeenCalled();
    expect(e.preventDefault).toHaveBeenCalledOnce();
  });

  it('leaves canvas actions, unmatched presses and removed chords alone', () => {
    const step = vi.fn();
    const find = vi.fn();
    const registry = new Map([
      ['sim-step-forward', step],
      ['find', find],
    ]);
    const e = press('ArrowDown');
    expect(dispatchShortcut(registry, DEFAULT_SHORTCUTS, e)).toBe(false);
    expect(dispatchShortcut(registry, parseShortcuts('{"find": null}'), press('f', { ctrlKey: true }))).toBe(false);
    expect(step).not.toHaveBeenCalled();
    expect(find).not.toHaveBeenCalled();
    expect(e.preventDefault).not.toHaveBeenCalled();
  });

  it('survives a map written outside the program', () => {
    const find = vi.fn();
    const broken = { find: 5, 'tool-cam': ['Ctrl+K'] } as unknown as Record<string, string | null>;
    expect(() => dispatchShortcut(new Map([['find', find]]), broken, press('f', { ctrlKey: true }))).not.toThrow();
    expect(find).not.toHaveBeenCalled();
  });
});

describe('recording a chord', () => {
  it.each<[string, ChordEvent, string, Record<string, unknown>]>([
    ['Escape cancels', { key: 'Escape' }, 'find', { kind: 'cancel' }],
    ['Shift and Escape binds', { key: 'Escape', shiftKey: true }, 'find', { kind: 'assign', chord: 'Shift+Escape' }],
    ['a modifier alone waits', { key: 'Control', ctrlKey: true }, 'find', { kind: 'wait' }],
    ['a free chord binds', { key: 'k', ctrlKey: true }, 'tool-cam', { kind: 'assign', chord: 'Ctrl+K' }],
    [
      'a system chord warns',
      { key: 'p', ctrlKey: true },
      'tool-cam',
      { kind: 'system', chord: 'Ctrl+P', warning: '"Ctrl+P" is a system shortcut and may not work reliably in all environments.' },
    ],
  ])('%s', (_, event, id, outcome) => {
    expect(recordKey(event, DEFAULT_SHORTCUTS, id)).toEqual(outcome);
  });

  it('asks before taking the chord of another action', () => {
    const outcome = recordKey({ key: 'f', ctrlKey: true }, DEFAULT_SHORTCUTS, 'tool-check');
    expect(outcome.kind).toBe('conflict');
    expect(outcome.kind === 'conflict' && outcome.other.label).toBe('Find');
  });
});
