import { describe, expect, it } from 'vitest';
import { extractMacroVars, type MacroScope } from '../../core/macro';
import {
  addVariable, allNumbers, appliedValues, buildEditTexts, macroSources, readFieldNumber, rParameterNumbers, shownNumbers,
  sourceLabel, valueFor, type MacroChannel, type MacroFiles,
} from './model';

const NONE: MacroFiles = { k1: null, k2: null };
const file = (text: string, fileName = 'sub.nc') => ({ result: extractMacroVars(text), fileName });

/** The rows of a channel as "#n=text label". */
function rows(k1: string, k2: string, channel: MacroChannel, scope: MacroScope, files: MacroFiles = NONE, applied = new Map<number, number>()) {
  const e1 = extractMacroVars(k1);
  const e2 = extractMacroVars(k2);
  const s = macroSources(e1, e2, files, scope, true);
  const all = allNumbers(e1, e2, files);
  const texts = buildEditTexts(all, channel, applied, s);
  return shownNumbers(channel, scope, all, texts, s).map((n) => `#${n}=${texts.get(n)} ${sourceLabel(n, channel, s) ?? '-'}`);
}

describe('macro panel rows', () => {
  it.each([
    // K1, K2, channel, scope, rows
    ['#1=5\nG1 X#1', '', 'k1', 'global', ['#1=5 fromCode']],
    ['(#2=3)\nG1 X1', '', 'k1', 'global', ['#2=3 fromComment']],
    ['G1 X#4', '', 'k1', 'global', ['#4= -']], // referenced, never assigned
    ['#1=5', '#1=7\n#3=1', 'k2', 'independent', ['#1=7 fromCode', '#3=1 fromCode']],
    ['#1=5', '#3=1', 'k2', 'independent', ['#1=5 fromCode', '#3=1 fromCode']], // every number of the list has a field
    ['#1=5', '#3=1', 'k1', 'global', ['#1=5 fromCode', '#3=1 fromCode']], // K1 shows K2's value when it has none
  ] as const)('%j | %j on %s, %s', (k1, k2, channel, scope, expected) => {
    expect(rows(k1, k2, channel, scope)).toEqual(expected);
  });

  it('a K1 subprogram file in independent scope: K1 labels it, K2 takes the K1 side\'s value as code', () => {
    const files = { k1: file('#20=4'), k2: null };
    expect(rows('G1 X1', 'G1 X2', 'k1', 'independent', files)).toEqual(['#20=4 fromSubprogram']);
    expect(rows('G1 X1', 'G1 X2', 'k2', 'independent', files)).toEqual(['#20=4 fromCode']);
  });

  it('a program\'s own assignment wins over the file\'s', () => {
    const files = { k1: file('#1=9\n#2=8'), k2: null };
    expect(rows('#1=5', '', 'k1', 'global', files)).toEqual(['#1=5 fromCode', '#2=8 fromSubprogram']);
  });

  it('the K2 file serves both channels when no K1 file is loaded outside independent scope', () => {
    const e = extractMacroVars('');
    const s = macroSources(e, e, { k1: null, k2: file('#7=2') }, 'global', true);
    expect(valueFor(7, 'k1', s)).toEqual({ value: 2, source: 'active' });
    // K1 has no file of its own, so the value is not labelled as the subprogram's.
    expect(sourceLabel(7, 'k1', s)).toBe('fromCode');
  });

  it('applied values fill the fields before the program\'s', () => {
    expect(rows('#1=5\nG1 X#1', '', 'k1', 'global', NONE, new Map([[1, 2.5]]))).toEqual(['#1=2.5 fromCode']);
  });
});

describe('apply and add', () => {
  it('reads the leading number of each field', () => {
    expect(['12mm', 'abc', ' -3.5', '', '1e2', 'Infinity', '0'].map(readFieldNumber)).toEqual([12, null, -3.5, null, 100, null, 0]);
    expect(['0,5', '-,25', '12,5mm', '1,2,3', ','].map(readFieldNumber)).toEqual([0.5, -0.25, 12.5, 1.2, null]);
  });

  it('hands K1\'s values to both channels in global scope and each channel its own in independent scope', () => {
    const k1 = new Map([[1, '5'], [2, 'abc'], [3, '12mm']]);
    const k2 = new Map([[1, '7']]);
    expect(appliedValues(k1, k2, 'global')).toEqual({ k1: new Map([[1, 5], [3, 12]]), k2: new Map([[1, 5], [3, 12]]) });
    expect(appliedValues(k1, k2, 'independent').k2).toEqual(new Map([[1, 7]]));
  });

  it('adds a number to both channels\' fields, or nothing for a number that is none', () => {
    const added = addVariable('10', '2.5', new Map(), new Map([[1, '7']]))!;
    expect([...added.k1]).toEqual([[10, '2.5']]);
    expect([...added.k2]).toEqual([[1, '7'], [10, '2.5']]);
    expect(appliedValues(added.k1, added.k2, 'independent')).toEqual({ k1: new Map([[10, 2.5]]), k2: new Map([[1, 7], [10, 2.5]]) });
    expect(addVariable('x', '1', new Map(), new Map())).toBeNull();
    expect(addVariable('-1', '1', new Map(), new Map())).toBeNull();
  });

  it('lists every R number of either channel once', () => {
    expect(rParameterNumbers({ 1: 5, 10: 2 }, { 1: 7, 3: 0 })).toEqual([1, 3, 10]);
    expect(rParameterNumbers(null, null)).toEqual([]);
  });
});
