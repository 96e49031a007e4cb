// What the find panel asks of its search worker and what comes back. The
// same handler answers in the worker and, where a page has no workers (the
// unit tests), in the page itself.
import { collectMatches, checkSearchPattern, replaceAllCounted, replaceOneMatch, type SearchOptions, type TextMatch } from './search';

/** At most this many matches of a channel are kept; "x*" over a long program would otherwise fill the memory. */
export const MATCH_LIMIT = 10000;

export type SearchRequest =
  | { kind: 'find'; texts: (string | null)[]; query: string; options: SearchOptions; limit: number }
  | { kind: 'replaceOne'; text: string; match: TextMatch; replacement: string; query: string; options: SearchOptions }
  | { kind: 'replaceAll'; texts: (string | null)[]; query: string; replacement: string; options: SearchOptions };

export type SearchReply =
  | { kind: 'find'; lists: ({ matches: TextMatch[]; capped: boolean } | null)[] }
  | { kind: 'replaceOne'; text: string }
  | { kind: 'replaceAll'; results: ({ text: string; count: number } | null)[] };

export function answer(req: SearchRequest): SearchReply {
  switch (req.kind) {
    case 'find': {
      const { pattern } = checkSearchPattern(req.query, req.options);
      return {
        kind: 'find',
        lists: req.texts.map((t) => (t === null ? null : pattern ? collectMatches(t, pattern, req.limit) : { matches: [], capped: false })),
      };
    }
    case 'replaceOne':
      return { kind: 'replaceOne', text: replaceOneMatch(req.text, [req.match], 0, req.replacement, req.query, req.options) };
    case 'replaceAll':
      return {
        kind: 'replaceAll',
        results: req.texts.map((t) => (t === null ? null : replaceAllCounted(t, req.query, req.replacement, req.options))),
      };
  }
}
