import { describe, expect, it } from 'vitest';
import { builtinSnippets, fillSnippetPlaceholders, importUserSnippets, readUserSnippets, snippetTriggerOwner } from '../core/snippets';
import { filterSnippets, triggerCode, triggerWordBefore } from './storage';

const ids = (list: { id: string }[]) => list.map((s) => s.id);

describe('library filter', () => {
  const all = [...builtinSnippets()];
  it.each([
    ['cycle95', ['builtin-cycle95-rough', 'builtin-cycle95-finish', 'builtin-cycle95-face', 'builtin-cycle95-pattern']],
    ['g76', ['builtin-g76', 'builtin-cycle99']], // CYCLE97's description names G76
    ['CYCLE97', ['builtin-cycle99']],
    ['   ', ids(all)], // blank search: everything
  ])('search %j', (search, expected) => {
    expect(ids(filterSnippets(all, 'all', search))).toEqual(expected);
  });

  it('filters by category and survives records without description or trigger', () => {
    expect(filterSnippets(all, 'custom', '')).toEqual([]);
    expect(filterSnippets(all, 'templates', '').map((s) => s.trigger)).toEqual(['header', 'tool']);
    const odd = readUserSnippets(JSON.stringify([{ id: 'u1', name: 'Mine', code: 'G0' }]));
    expect(ids(filterSnippets([...all, ...odd], 'all', 'mine'))).toEqual(['u1']);
  });
});

describe('Tab trigger word', () => {
  it.each([
    ['g71', 3, 'g71'],
    ['G0 X1 g71', 9, 'g71'],
    ['(g71', 4, '(g71'],
    ['G71', 3, 'G71'],
    ['g71 ', 4, ''], // caret after a blank: no word
    ['\tg72x', 4, 'g72'], // caret inside a word: the part before it
    ['', 0, ''],
  ])('%j at %i -> %j', (line, pos, word) => {
    expect(triggerWordBefore(line, pos)).toBe(word);
  });

  it('matches lower-cased words, built-ins first', () => {
    const user = readUserSnippets(JSON.stringify([{ id: 'u1', name: 'X', code: 'MINE', trigger: 'g71' }]));
    const list = [...builtinSnippets(), ...user];
    const g71 = builtinSnippets().find((s) => s.id === 'builtin-g71')!.code;
    expect(triggerCode('G71', list)).toBe(g71);
    expect(triggerCode('g71', list)).toBe(g71);
    expect(triggerCode('(g71', list)).toBeNull();
    expect(triggerCode('', list)).toBeNull();
  });
});

describe('core boundary', () => {
  it('fills with the record meta and merges an import', () => {
    const g75 = builtinSnippets().find((s) => s.id === 'builtin-g75')!;
    expect(fillSnippetPlaceholders(g75.code, { peck_depth_mm: '0,5', step_over_mm: '2' }, g75.placeholderMeta)).toContain(
      'P500 Q2000',
    );
    expect(importUserSnippets([], { id: 'x' })).toEqual({ error: 'Invalid format: expected an array.' });
    const r = importUserSnippets([], [{ id: 'u1', name: 'A', code: 'G0' }, 3]);
    expect(r).toMatchObject({ imported: 1, skipped: 1, skippedIncomplete: 1, skippedDuplicate: 0, skippedTrigger: 0 });
    // Save and import share the trigger rule: a built-in's trigger is taken.
    expect(snippetTriggerOwner(' G71', [])?.id).toBe('builtin-g71');
    expect(snippetTriggerOwner('mine', readUserSnippets('[{"id":"u1","name":"A","code":"G0","trigger":"mine"}]'))?.id).toBe('u1');
    expect(snippetTriggerOwner('free', [])).toBeNull();
    expect(importUserSnippets([], [{ id: 'u2', name: 'B', code: 'G0', trigger: 'g71' }])).toMatchObject({ imported: 0, skippedTrigger: 1 });
  });
});
