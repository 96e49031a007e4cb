// The user snippets in local storage, the library's list and its filter, and
// the word before the caret that a Tab may expand.
import { builtinSnippets, readUserSnippets, type Snippet } from '../core/snippets';

export const SNIPPETS_KEY = 'gcode-simulator-snippets';

export const SNIPPET_CATEGORIES = ['all', 'fanuc-cycles', 'siemens-cycles', 'templates', 'custom'] as const;
export type SnippetCategory = (typeof SNIPPET_CATEGORIES)[number];

function readStored(): string | null {
  try {
    return globalThis.localStorage?.getItem(SNIPPETS_KEY) ?? null;
  } catch {
    return null;
  }
}

/** The stored user snippets that pass the record check; anything unreadable gives none. */
export function loadUserSnippets(): Snippet[] {
  try {
    return readUserSnippets(readStored());
  } catch (e) {
    console.error(e);
    return [];
  }
}

/**
 * Stores the user entries of the list; false when the write did not hold
 * (storage full or unavailable). The old value stays until the new one is in,
 * so a failed write never loses what was stored.
 */
export function saveUserSnippets(list: readonly Snippet[]): boolean {
  try {
    const storage = globalThis.localStorage;
    if (!storage) return false;
    storage.setItem(SNIPPETS_KEY, JSON.stringify(list.filter((s) => s.builtin !== true)));
    return true;
  } catch {
    return false;
  }
}

/** The built-ins followed by the stored user snippets, read afresh. */
export function allSnippets(): Snippet[] {
  return [...builtinSnippets(), ...loadUserSnippets()];
}

export function filterSnippets(list: readonly Snippet[], category: SnippetCategory, search: string): Snippet[] {
  const q = search.trim() === '' ? null : search.toLowerCase();
  return list.filter((s) => {
    if (category !== 'all' && s.category !== category) return false;
    if (q === null) return true;
    return [s.name, s.description ?? '', s.trigger ?? ''].some((f) => f.toLowerCase().includes(q));
  });
}

const isBlank = (c: string) => /\s/.test(c);

/** The run of non-blank characters that ends at `pos` (from a blank or the text start); "" when none. */
export function triggerWordBefore(text: string, pos: number): string {
  let start = pos;
  while (start > 0 && !isBlank(text[start - 1])) start--;
  return text.slice(start, pos);
}

/** The code of the first snippet whose trigger is the word (lower-cased), or null. */
export function triggerCode(word: string, list: readonly Snippet[]): string | null {
  if (word === '') return null;
  const w = word.toLowerCase();
  for (const s of list) if (s.trigger === w) return s.code;
  return null;
}

/** "user-" + milliseconds + "-" + 5 random base-36 characters. */
export function newSnippetId(now: number): string {
  let tail = '';
  for (let i = 0; i < 5; i++) tail += Math.floor(Math.random() * 36).toString(36);
  return `user-${now}-${tail}`;
}

/** "gcode-snippets-YYYY-MM-DD.json" for the UTC date. */
export function exportFileName(now: Date): string {
  return `gcode-snippets-${now.toISOString().slice(0, 10)}.json`;
}

/** A diagram as an image source: drawn as a static picture, no script runs and nothing is fetched. */
export function diagramSrc(svg: string): string {
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}
