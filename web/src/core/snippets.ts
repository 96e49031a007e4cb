// Snippets from the core: the built-ins, placeholders, the stored list's check
// and the import merge.
import { callCore } from './runtime';

export interface PlaceholderFormat {
  type: 'zeroPad' | 'x1000int';
  width?: number;
}

export interface PlaceholderOption {
  label: string;
  value: string;
}

export interface PlaceholderMeta {
  label?: string;
  hint?: string;
  inputType?: 'checkbox' | 'select';
  checkedValue?: string;
  uncheckedValue?: string;
  options?: PlaceholderOption[];
  defaultValue?: string;
  format?: PlaceholderFormat;
}

export interface Snippet {
  id: string;
  name: string;
  description: string;
  category: string;
  dialect: string;
  code: string;
  diagram: string | null;
  trigger: string | null;
  builtin: boolean;
  createdAt: number;
  placeholderMeta?: Record<string, PlaceholderMeta>;
}

export interface SnippetImport {
  list: Snippet[];
  imported: number;
  /** All left out: the three reasons together. */
  skipped: number;
  /** The id of a stored or built-in snippet. */
  skippedDuplicate: number;
  /** No id, name or code. */
  skippedIncomplete: number;
  /** A trigger a built-in or a stored snippet already has. */
  skippedTrigger: number;
}

let builtins: readonly Snippet[] | null = null;

/** The 21 built-ins in library order, read from the core once. */
export function builtinSnippets(): readonly Snippet[] {
  if (!builtins) builtins = Object.freeze(callCore<Snippet[]>('BUILTIN_SNIPPETS'));
  return builtins;
}

export const placeholderNames = (code: string): string[] => callCore<string[]>('placeholderNames', [code]);

export const formatPlaceholderValue = (value: string, format?: PlaceholderFormat | null): string =>
  callCore<string>('formatPlaceholderValue', [value, format ?? null]);

export const fillSnippetPlaceholders = (
  code: string,
  values: Record<string, string>,
  meta?: Record<string, PlaceholderMeta> | null,
): string => callCore<string>('fillSnippetPlaceholders', [code, values, meta ?? null]);

/** The stored text (null when the key is missing) -> the user snippets that pass the check. */
export const readUserSnippets = (stored: string | null): Snippet[] => callCore<Snippet[]>('readUserSnippets', [stored]);

/** A parsed import file against the stored list: the merged list and counts, or the error text. */
export function importUserSnippets(stored: readonly Snippet[], parsed: unknown): SnippetImport | { error: string } {
  return callCore<SnippetImport | { error: string }>('importUserSnippets', [stored, parsed]);
}

/**
 * The snippet that already has the trigger (trimmed, lower case): a built-in
 * first, then one of `users`; null when it is free. Saving and importing refuse
 * such a trigger alike, since the first owner wins at Tab.
 */
export const snippetTriggerOwner = (trigger: string, users: readonly Snippet[]): Snippet | null =>
  callCore<Snippet | null>('snippetTriggerOwner', [trigger, users]);

export const snippetDiagram = (body: string): string => callCore<string>('snippetDiagram', [body]);
export const zAxisLine = (y = 178): string => callCore<string>('zAxisLine', [y]);
export const xAxisArrow = (x: number, y: number): string => callCore<string>('xAxisArrow', [x, y]);
