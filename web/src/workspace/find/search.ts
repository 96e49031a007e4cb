// Searching the channel texts with the page's own regular expressions: the
// pattern a query stands for, the matches, one replacement and all of them.
// Offsets are string indices, the same units the editors count in.

export type SearchScope = 'both' | 'k1' | 'k2';

export interface SearchOptions {
  caseSensitive: boolean;
  useRegex: boolean;
  wholeWord: boolean;
  wordEnd: boolean;
  scope: SearchScope;
}

export const DEFAULT_SEARCH_OPTIONS: Readonly<SearchOptions> = {
  caseSensitive: false,
  useRegex: false,
  wholeWord: false,
  wordEnd: false,
  scope: 'both',
};

export interface TextMatch {
  start: number;
  /** Exclusive. */
  end: number;
}

// People paste expressions the way they are written in code, "/G0/g"; the
// closing slash and its flags are not part of what they look for.
const TRAILING_FLAGS = /\/[gimsuy]*$/;
const SPECIAL = /[.*+?^${}()|[\]\\]/g;

/**
 * The global pattern of a query, or null for an empty one. An invalid
 * expression in regular-expression mode throws the engine's SyntaxError.
 */
export function buildSearchPattern(query: string, options: SearchOptions): RegExp | null {
  const body = query.replace(TRAILING_FLAGS, '');
  if (body === '') return null;
  const flags = options.caseSensitive ? 'g' : 'gi';
  if (options.useRegex) return new RegExp(body, flags);
  const literal = body.replace(SPECIAL, '\\$&');
  if (options.wholeWord) return new RegExp(`\\b${literal}\\b`, flags);
  if (options.wordEnd) return new RegExp(`${literal}\\b`, flags);
  return new RegExp(literal, flags);
}

/** The pattern, or the engine's message when the expression does not compile. */
export function checkSearchPattern(query: string, options: SearchOptions): { pattern: RegExp | null; error: string | null } {
  try {
    return { pattern: buildSearchPattern(query, options), error: null };
  } catch (e) {
    return { pattern: null, error: e instanceof Error ? e.message : String(e) };
  }
}

export interface CollectedMatches {
  matches: TextMatch[];
  /** True when the search stopped at `limit` with more text left to search. */
  capped: boolean;
}

/** Non-overlapping matches of a global pattern in text order, at most `limit`. */
export function collectMatches(text: string, pattern: RegExp, limit = Infinity): CollectedMatches {
  const re = new RegExp(pattern.source, pattern.flags.includes('g') ? pattern.flags : pattern.flags + 'g');
  const matches: TextMatch[] = [];
  let m: RegExpExecArray | null;
  while ((m = re.exec(text)) !== null) {
    if (matches.length >= limit) return { matches, capped: true };
    const end = m.index + m[0].length;
    matches.push({ start: m.index, end });
    // An empty match would be found again at the same place.
    if (end === m.index) re.lastIndex = m.index + 1;
  }
  return { matches, capped: false };
}

export function findMatches(text: string, query: string, options: SearchOptions): TextMatch[] {
  const { pattern } = checkSearchPattern(query, options);
  return pattern ? collectMatches(text, pattern).matches : [];
}

/**
 * Replaces match `index` of `matches`. In literal mode the replacement goes in
 * as it stands. In regular-expression mode the pattern is run again at the
 * match's own place in the whole text, so lookarounds, anchors, word
 * boundaries and group references see what the search saw and the result is
 * the one replace-all gives for that match; when the pattern no longer
 * matches there (the text changed since), the replacement goes in literally.
 */
export function replaceOneMatch(
  text: string,
  matches: readonly TextMatch[],
  index: number,
  replacement: string,
  query: string,
  options: SearchOptions,
): string {
  const match = matches[index];
  if (!match || match.start < 0 || match.end > text.length || match.start > match.end) return text;
  const literal = text.slice(0, match.start) + replacement + text.slice(match.end);
  if (!options.useRegex) return literal;
  const { pattern } = checkSearchPattern(query, options);
  if (!pattern) return literal;
  const sticky = new RegExp(pattern.source, pattern.flags.replace('g', '') + 'y');
  sticky.lastIndex = match.start;
  const m = sticky.exec(text);
  if (!m || m.index !== match.start || m.index + m[0].length !== match.end) return literal;
  sticky.lastIndex = match.start;
  // A non-global sticky pattern replaces exactly the match at lastIndex, with
  // the engine's own expansion of "$1", "$&", "$<name>", "$`", "$'" and "$$".
  return text.replace(sticky, replacement);
}

export interface ReplacedAll {
  text: string;
  count: number;
}

/** Every match replaced, "$" references expanded in both modes; an invalid or empty query changes nothing. */
export function replaceAllCounted(text: string, query: string, replacement: string, options: SearchOptions): ReplacedAll {
  const { pattern } = checkSearchPattern(query, options);
  if (!pattern) return { text, count: 0 };
  const count = collectMatches(text, pattern).matches.length;
  if (count === 0) return { text, count };
  return { text: text.replace(pattern, replacement), count };
}

export function replaceAllMatches(text: string, query: string, replacement: string, options: SearchOptions): string {
  return replaceAllCounted(text, query, replacement, options).text;
}

// ---- the counter and stepping through the matches ------------------------------------------

export type ChannelKey = 'k1' | 'k2';

export interface MatchCursor {
  /** Index in K1's and in K2's list. */
  k1: number;
  k2: number;
  /** The channel of the current match in "both" scope. */
  current: ChannelKey;
}

export const START_CURSOR: Readonly<MatchCursor> = { k1: 0, k2: 0, current: 'k1' };

const other = (c: ChannelKey): ChannelKey => (c === 'k1' ? 'k2' : 'k1');

/** An index kept inside a list of `count` entries (0 for an empty one). */
export const clampIndex = (index: number, count: number): number => (count <= 0 ? 0 : Math.min(Math.max(0, index), count - 1));

/**
 * The channel whose match is current. In "both" scope a current channel
 * without matches gives way to the other one, so the counter and Replace
 * never point at a match that does not exist.
 */
export function currentChannel(scope: SearchScope, cursor: MatchCursor, n1: number, n2: number): ChannelKey {
  if (scope !== 'both') return scope;
  const count = cursor.current === 'k1' ? n1 : n2;
  const otherCount = cursor.current === 'k1' ? n2 : n1;
  return count === 0 && otherCount > 0 ? other(cursor.current) : cursor.current;
}

export function matchTotal(scope: SearchScope, n1: number, n2: number): number {
  return scope === 'k1' ? n1 : scope === 'k2' ? n2 : n1 + n2;
}

/** Zero-based position of the current match among all matches of the scope. */
export function matchPosition(scope: SearchScope, cursor: MatchCursor, n1: number, n2: number): number {
  if (scope === 'k1') return cursor.k1;
  if (scope === 'k2') return cursor.k2;
  return currentChannel(scope, cursor, n1, n2) === 'k1' ? cursor.k1 : n1 + cursor.k2;
}

/**
 * The counter: "—" with no query, `noMatchesText` with no match, else
 * "K2 — 3 / 5" in "both" scope with two channels and "3 / 5" otherwise.
 */
export function counterText(
  query: string,
  scope: SearchScope,
  twoChannels: boolean,
  cursor: MatchCursor,
  n1: number,
  n2: number,
  noMatchesText: string,
): string {
  if (query === '') return '—';
  const total = matchTotal(scope, n1, n2);
  if (total === 0) return noMatchesText;
  const at = `${matchPosition(scope, cursor, n1, n2) + 1} / ${total}`;
  if (scope === 'both' && twoChannels) return `${currentChannel(scope, cursor, n1, n2).toUpperCase()} — ${at}`;
  return at;
}

/** The cursor one match on (`dir` 1) or back (-1); "both" scope crosses into the other channel at a list's end. */
export function stepCursor(scope: SearchScope, cursor: MatchCursor, dir: 1 | -1, n1: number, n2: number): MatchCursor {
  const counts = { k1: n1, k2: n2 };
  if (scope !== 'both') {
    const n = counts[scope];
    if (n === 0) return cursor;
    return { ...cursor, [scope]: (cursor[scope] + dir + n) % n };
  }
  if (n1 + n2 === 0) return cursor;
  const here = currentChannel(scope, cursor, n1, n2);
  const there = other(here);
  const index = cursor[here];
  if (dir === 1) {
    if (index + 1 < counts[here]) return { ...cursor, [here]: index + 1, current: here };
    if (counts[there] > 0) return { ...cursor, [there]: 0, current: there };
    return { ...cursor, [here]: 0, current: here };
  }
  if (index > 0 && counts[here] > 0) return { ...cursor, [here]: index - 1, current: here };
  if (counts[there] > 0) return { ...cursor, [there]: counts[there] - 1, current: there };
  return { ...cursor, [here]: counts[here] - 1, current: here };
}

// ---- scrolling an editor to a match -----------------------------------------------------------

/** Rows of an editor field are 20 px high. */
export const FIELD_ROW_PX = 20;

/** The scroll offset that brings a match into view, or null when it is in view already. */
export function scrollOffsetFor(text: string, match: TextMatch, height: number, scrollTop: number): number | null {
  let breaks = 0;
  const stop = Math.min(match.start, text.length);
  for (let i = text.indexOf('\n'); i >= 0 && i < stop; i = text.indexOf('\n', i + 1)) breaks++;
  const top = FIELD_ROW_PX * breaks;
  if (top < scrollTop || top > scrollTop + height - 40) return Math.max(0, top - height / 3);
  return null;
}
