import { describe, expect, it } from 'vitest';
import {
  DEFAULT_SEARCH_OPTIONS, START_CURSOR, buildSearchPattern, collectMatches, counterText, findMatches, replaceAllCounted,
  replaceAllMatches, replaceOneMatch, scrollOffsetFor, stepCursor, type MatchCursor, type SearchOptions,
} from './search';
import { SearchRunner } from './runner';
import { MATCH_LIMIT, type SearchRequest } from './protocol';

const opts = (o: Partial<SearchOptions> = {}): SearchOptions => ({ ...DEFAULT_SEARCH_OPTIONS, ...o });
const pairs = (text: string, query: string, o: Partial<SearchOptions> = {}) =>
  findMatches(text, query, opts(o)).map((m) => [m.start, m.end]);

describe('findMatches', () => {
  it.each([
    // text, query, options, matches
    ['M5 M52 DM5 M5', 'M5', { wholeWord: true }, [[0, 2], [11, 13]]],
    ['M5 M52 DM5 M5', 'M5', { wordEnd: true }, [[0, 2], [8, 10], [11, 13]]],
    ['M5 M52 DM5 M5', 'M5', {}, [[0, 2], [3, 5], [8, 10], [11, 13]]],
    ['G1/ G1', 'G1/', {}, [[0, 2], [4, 6]]], // a trailing slash is dropped in literal mode too
    ['a/G0 G0', '/G0/g', { useRegex: true }, [[1, 4]]], // searches the expression "/G0"
    ['ab', 'x*', { useRegex: true }, [[0, 0], [1, 1], [2, 2]]], // empty matches advance one character
    ['ab\ncd', '^', { useRegex: true, caseSensitive: true }, [[0, 0]]],
    ['g0 G0', 'G0', { caseSensitive: true }, [[3, 5]]],
    ['g0 G0', 'g0', {}, [[0, 2], [3, 5]]],
    ['X1.5 X1a5', '1.5', {}, [[1, 4]]], // literal: "." is no wildcard
    ['G1 X5', '(', { useRegex: true }, []], // invalid expression: no matches, nothing thrown
    ['G1 X5', '', {}, []],
    ['G1 X5', '/g', {}, []], // nothing left once the flags are dropped
    ['M5 M5', 'M5', { useRegex: true, wholeWord: true }, [[0, 2], [3, 5]]], // word options do nothing for expressions
  ] as const)('%j / %j %j', (text, query, o, expected) => {
    expect(pairs(text, query, o)).toEqual(expected);
  });

  it('builds the pattern the options ask for and throws on an invalid expression', () => {
    expect(String(buildSearchPattern('a.b', opts()))).toBe('/a\\.b/gi');
    expect(String(buildSearchPattern('M5', opts({ wholeWord: true, caseSensitive: true })))).toBe('/\\bM5\\b/g');
    expect(buildSearchPattern('', opts())).toBeNull();
    expect(() => buildSearchPattern('[', opts({ useRegex: true }))).toThrow(SyntaxError);
  });

  it('stops at the limit and says so', () => {
    const text = 'x'.repeat(50);
    const pattern = buildSearchPattern('y*', opts({ useRegex: true }))!;
    expect(collectMatches(text, pattern, 10)).toMatchObject({ capped: true });
    expect(collectMatches(text, pattern, 10).matches).toHaveLength(10);
    expect(collectMatches(text, pattern, 51)).toMatchObject({ capped: false });
  });
});

describe('replacing', () => {
  it.each([
    // text, query, replacement, options, result
    ['G1 X5 X6', 'X', 'X$1$$', {}, 'G1 X$1$5 X$1$6'], // literal replace-all still expands "$$"
    ['G1 X5 X6', 'X(\\d)', 'Y$1$1', { useRegex: true }, 'G1 Y55 Y66'],
    ['G1 X5', 'X', '[$&]', {}, 'G1 [X]5'],
    ['g0 G0', 'g0', 'G00', { useRegex: true }, 'G00 G00'],
    ['G1 X5', '(', 'Z', { useRegex: true }, 'G1 X5'], // invalid: unchanged
  ] as const)('all of %j: %j -> %j', (text, query, replacement, o, expected) => {
    expect(replaceAllMatches(text, query, replacement, opts(o))).toBe(expected);
  });

  it('counts what replace-all replaced', () => {
    expect(replaceAllCounted('ab', 'x*', '-', opts({ useRegex: true }))).toEqual({ text: '-a-b-', count: 3 });
  });

  // One match: the replacement is expanded from the match as the search found
  // it, so it agrees with replace-all wherever context matters.
  it.each([
    // text, query, replacement, options, index, result
    ['G1 X5', 'X(\\d)', 'X$1$1', { useRegex: true }, 0, 'G1 X55'],
    ['g0 G0', 'g0', 'G00', { useRegex: true }, 1, 'g0 G00'],
    ['G1 X5 X6', 'X', 'X$1$$', {}, 1, 'G1 X5 X$1$$6'], // literal: as it stands
    ['X1 X2', '(?<=X)\\d', '[$&]', { useRegex: true }, 1, 'X1 X[2]'], // lookbehind outside the match
    ['G1 G2', '^G\\d', 'N', { useRegex: true, caseSensitive: true }, 0, 'N G2'], // anchor
    ['AB AB', '\\bAB', 'x', { useRegex: true }, 1, 'AB x'], // edge word boundary
    ['X1 X2', '(?<c>X)(\\d)', '$2$<c>', { useRegex: true }, 1, 'X1 2X'], // named group
    ['G1 X5', 'X(\\d)', '$1', { useRegex: true }, 3, 'G1 X5'], // index outside the list
  ] as const)('one of %j: %j -> %j', (text, query, replacement, o, index, expected) => {
    const matches = findMatches(text, query, opts(o));
    const one = replaceOneMatch(text, matches, index, replacement, query, opts(o));
    expect(one).toBe(expected);
  });

  it('agrees with replace-all on a single-match text', () => {
    const cases: [string, string][] = [['X1', '(?<=X)\\d'], ['ab', '^a'], ['a b', '\\bb$'], ['G1 X5', 'X(\\d)']];
    for (const [text, query] of cases) {
      const o = opts({ useRegex: true });
      const matches = findMatches(text, query, o);
      expect(replaceOneMatch(text, matches, 0, '<$&$1>', query, o)).toBe(replaceAllMatches(text, query, '<$&$1>', o));
    }
  });

  it('puts the replacement in literally when the text no longer matches there', () => {
    const o = opts({ useRegex: true });
    expect(replaceOneMatch('G1 Y5', [{ start: 3, end: 5 }], 0, '$1', 'X(\\d)', o)).toBe('G1 $1');
  });
});

describe('counter and stepping', () => {
  const cur = (k1: number, k2: number, current: 'k1' | 'k2'): MatchCursor => ({ k1, k2, current });

  it('counts across both channels', () => {
    expect(counterText('', 'both', true, START_CURSOR, 2, 3, 'none')).toBe('—');
    expect(counterText('G', 'both', true, START_CURSOR, 0, 0, 'none')).toBe('none');
    expect(counterText('G', 'both', true, cur(1, 2, 'k2'), 2, 3, 'none')).toBe('K2 — 5 / 5');
    expect(counterText('G', 'both', false, cur(1, 0, 'k1'), 2, 0, 'none')).toBe('2 / 2');
    expect(counterText('G', 'k2', true, cur(1, 2, 'k1'), 2, 3, 'none')).toBe('3 / 3');
    // K1 has nothing: the current match is K2's first, not a match of K1 that does not exist.
    expect(counterText('G', 'both', true, START_CURSOR, 0, 3, 'none')).toBe('K2 — 1 / 3');
  });

  it.each([
    // scope, cursor, direction, n1, n2, next cursor
    ['both', cur(1, 0, 'k1'), 1, 2, 3, cur(1, 0, 'k2')], // K1's second -> K2's first
    ['both', cur(1, 0, 'k2'), -1, 2, 3, cur(1, 0, 'k1')], // and back
    ['both', cur(0, 2, 'k2'), 1, 2, 3, cur(0, 2, 'k1')], // K2's last -> K1's first
    ['both', cur(0, 0, 'k1'), -1, 2, 3, cur(0, 2, 'k2')], // K1's first -> K2's last
    ['both', cur(1, 0, 'k1'), 1, 2, 0, cur(0, 0, 'k1')], // nothing in K2: wrap in K1
    ['both', cur(0, 0, 'k1'), -1, 2, 0, cur(1, 0, 'k1')],
    ['k1', cur(1, 0, 'k1'), 1, 2, 3, cur(0, 0, 'k1')],
    ['k2', cur(0, 0, 'k1'), -1, 2, 3, cur(0, 2, 'k1')],
  ] as const)('%s %j %i', (scope, c, dir, n1, n2, expected) => {
    expect(stepCursor(scope, c, dir, n1, n2)).toEqual(expected);
  });

  it('the counter follows the cursor to K2 — 3 / 5', () => {
    const c = stepCursor('both', cur(1, 0, 'k1'), 1, 2, 3);
    expect(counterText('G', 'both', true, c, 2, 3, '')).toBe('K2 — 3 / 5');
  });

  it('scrolls only when the match is out of view', () => {
    const text = 'a\n'.repeat(100);
    expect(scrollOffsetFor(text, { start: 0, end: 1 }, 300, 0)).toBeNull();
    expect(scrollOffsetFor(text, { start: 100, end: 101 }, 300, 0)).toBe(900); // row 50: 1000 - 100
    expect(scrollOffsetFor(text, { start: 2, end: 3 }, 300, 500)).toBe(0);
  });
});

describe('SearchRunner', () => {
  it('answers in the page where there are no workers, a newer job of a kind replacing an older one', async () => {
    const runner = new SearchRunner();
    const req = (query: string): SearchRequest => ({ kind: 'find', texts: ['ab', null], query, options: opts({ useRegex: true }), limit: MATCH_LIMIT });
    const [first, second] = await Promise.all([runner.run(req('a'), 'find'), runner.run(req('x*'), 'find')]);
    expect(first.status === 'superseded' || first.status === 'done').toBe(true);
    expect(second).toEqual({
      status: 'done',
      reply: { kind: 'find', lists: [{ matches: [{ start: 0, end: 0 }, { start: 1, end: 1 }, { start: 2, end: 2 }], capped: false }, null] },
    });
  });

  it('ends a worker that outlives its budget and starts a fresh one for the next job', async () => {
    const made: FakeWorker[] = [];
    const runner = new SearchRunner(20, () => {
      const w = new FakeWorker(made.length === 0);
      made.push(w);
      return w as unknown as Worker;
    });
    const req = { kind: 'replaceOne', text: 'a', match: { start: 0, end: 1 }, replacement: 'b', query: 'a', options: opts() } as const;
    expect(await runner.run(req)).toEqual({ status: 'timeout' });
    expect(made[0].terminated).toBe(true);
    expect(await runner.run(req)).toEqual({ status: 'done', reply: { kind: 'replaceOne', text: 'b' } });
    expect(made).toHaveLength(2);
  });
});

/** A worker that never answers (`hangs`) or answers with the page's own handler. */
class FakeWorker {
  terminated = false;
  private listener: ((e: MessageEvent) => void) | null = null;
  constructor(private readonly hangs: boolean) {}
  addEventListener(type: string, fn: (e: MessageEvent) => void) {
    if (type === 'message') this.listener = fn;
  }
  postMessage(data: { id: number; req: SearchRequest }) {
    if (this.hangs) return;
    void import('./protocol').then(({ answer }) =>
      this.listener?.({ data: { id: data.id, reply: answer(data.req) } } as MessageEvent),
    );
  }
  terminate() {
    this.terminated = true;
  }
}
