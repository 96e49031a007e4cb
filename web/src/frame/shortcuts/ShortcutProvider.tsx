// Holds the shortcut map of the main window and runs the handlers that the
// workspace registers when their chord is pressed anywhere in the document.
import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { readStorage, writeStorage } from '../../base/storage';
import {
  DEFAULT_SHORTCUTS,
  SHORTCUTS_STORAGE_KEY,
  matchesChord,
  parseShortcuts,
  shortcutAction,
  type ChordEvent,
  type ShortcutMap,
} from './model';

export type ShortcutHandler = () => void;

export interface ShortcutsRecord {
  shortcuts: ShortcutMap;
  setShortcut(id: string, chord: string | null): void;
  resetOne(id: string): void;
  resetAll(): void;
  register(id: string, handler: ShortcutHandler): () => void;
  getChord(id: string): string | null;
}

// Exported for its tests, which check it alone; in the page only `ShortcutProvider` calls it.
/**
 * Runs the first registered global action whose chord the press matches, in
 * registration order. Canvas actions are the view's own business.
 */
export function dispatchShortcut(
  registry: ReadonlyMap<string, ShortcutHandler>,
  map: ShortcutMap,
  e: ChordEvent & { preventDefault?(): void },
): boolean {
  for (const [id, handler] of registry) {
    if (shortcutAction(id)?.scope !== 'global') continue;
    if (!matchesChord(e, map[id])) continue;
    e.preventDefault?.();
    handler();
    return true;
  }
  return false;
}

const ShortcutContext = createContext<ShortcutsRecord | null>(null);

export function ShortcutProvider({ children }: { children?: ComponentChildren }) {
  const [shortcuts, setShortcuts] = useState<ShortcutMap>(() => parseShortcuts(readStorage(SHORTCUTS_STORAGE_KEY)));
  // Handlers made earlier read the chords through this, never a stale copy.
  const current = useRef(shortcuts);
  const registry = useRef(new Map<string, ShortcutHandler>());

  const commit = useCallback((next: ShortcutMap) => {
    current.current = next;
    writeStorage(SHORTCUTS_STORAGE_KEY, JSON.stringify(next));
    setShortcuts(next);
  }, []);

  const setShortcut = useCallback(
    (id: string, chord: string | null) => commit({ ...current.current, [id]: chord }),
    [commit],
  );
  const resetOne = useCallback(
    (id: string) => setShortcut(id, shortcutAction(id)?.defaultChord ?? null),
    [setShortcut],
  );
  const resetAll = useCallback(() => commit({ ...DEFAULT_SHORTCUTS }), [commit]);
  const register = useCallback((id: string, handler: ShortcutHandler) => {
    registry.current.set(id, handler);
    return () => {
      registry.current.delete(id);
    };
  }, []);
  const getChord = useCallback((id: string) => current.current[id] ?? null, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      dispatchShortcut(registry.current, current.current, e);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  const value = useMemo<ShortcutsRecord>(
    () => ({ shortcuts, setShortcut, resetOne, resetAll, register, getChord }),
    [shortcuts, setShortcut, resetOne, resetAll, register, getChord],
  );
  return <ShortcutContext.Provider value={value}>{children}</ShortcutContext.Provider>;
}

export function useShortcuts(): ShortcutsRecord {
  const record = useContext(ShortcutContext);
  if (!record) throw new Error('useShortcuts must be used inside <ShortcutProvider>');
  return record;
}
