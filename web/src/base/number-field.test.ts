import { describe, expect, it } from 'vitest';
import { isInvalidNumberText, plainNumberText, readNumberText } from './number-field';
import { CAM_PARAM_DEFAULTS, camGeneratorParams } from '../core';
import { typedOffset } from '../drawing/state';
import { integerOr, numberOr, rapidRateFromText } from '../interpreter/machineDialog';
import { parseQuantity as parseCostQuantity } from '../reports/CostAnalysisReport';
import { nonNegative, parseQuantity as parseOptimizeQuantity } from '../reports/optimizeTexts';
import { statsRapidRate } from '../reports/statistics';
import { applyCostEdit } from '../setup-sheet/sheet-state';
import { readIntField } from '../tools/textToolsModel';

describe('readNumberText', () => {
  const cases: [string, number | null][] = [
    ['0,25', 0.25], // decimal comma
    ['0.25', 0.25], // decimal point
    ['25,5', 25.5],
    ['11,40', 11.4],
    ['  12 ', 12], // blanks around
    ['-3,5', -3.5],
    ['+7', 7],
    [',5', 0.5], // no leading digit
    ['5.', 5], // separator still being typed
    ['5,', 5],
    ['1e3', 1000],
    ['1,5E-3', 0.0015],
    ['0', 0],
    ['', null],
    ['   ', null],
    ['1,2,3', null], // two separators
    ['1.2.3', null],
    ['1,234.5', null], // a thousands mark is not read
    ['abc', null],
    ['1e', null], // exponent without digits
    ['12mm', null], // not read up to the first odd character
    ['- 3', null],
    ['.', null],
    ['-', null],
    ['Infinity', null],
    ['0x10', null],
    ['1e400', null], // beyond any finite number
  ];
  it.each(cases)('%j reads as %j', (text, expected) => {
    expect(readNumberText(text)).toBe(expected);
  });

  it('an empty field is empty, not invalid', () => {
    expect([isInvalidNumberText(''), isInvalidNumberText(' '), isInvalidNumberText('1,2,3'), isInvalidNumberText('0,2')]).toEqual([false, false, true, false]);
  });
});

const camFeed = (feedrate: string) => camGeneratorParams({ ...CAM_PARAM_DEFAULTS, feedrate }, 1, null, null).feedrate;

describe('the fields reading through it', () => {
  // Each rule's own fallback stays; a comma now counts and a text that is not
  // a number takes the fallback instead of its leading digits.
  const cases: [string, () => unknown, unknown][] = [
    ['setup sheet cost per insert 11,40', () => applyCostEdit({}, 'ch1:T0101', 'costPerInsert', '11,40'), { 'ch1:T0101': { costPerInsert: 11.4 } }],
    ['setup sheet cost per insert 1,2,3', () => applyCostEdit({ 'ch1:T0101': { costPerInsert: 2 } }, 'ch1:T0101', 'costPerInsert', '1,2,3'), {}],
    ['machine Z offset 12,5', () => numberOr('12,5', 0), 12.5],
    ['machine sync minimum 1,2,3', () => integerOr('1,2,3', 100), 100],
    ['machine rapid rate 12345,7', () => rapidRateFromText('12345,7'), 12345],
    ['statistics rapid rate 2500,5', () => statsRapidRate('2500,5'), 2500.5],
    ['statistics rapid rate 12mm', () => statsRapidRate('12mm'), 1],
    ['optimise quantity 12,7', () => parseOptimizeQuantity('12,7'), 12],
    ['optimise hourly rate 60,5', () => nonNegative('60,5'), 60.5],
    ['cost report quantity 1,2,3', () => parseCostQuantity('1,2,3'), ''],
    ['renumber step 5,9', () => readIntField('5,9', 1, 1), 5],
    ['DXF offset 2,5', () => typedOffset('2,5'), 2.5],
    ['cam feed 0,25', () => camFeed('0,25'), 0.25],
    ['cam feed 1,2,3 takes the default feed', () => camFeed('1,2,3'), 0.2],
    ['blank to the core stays blank', () => plainNumberText(' '), ' '],
  ];
  it.each(cases)('%s', (_name, read, expected) => {
    expect(read()).toEqual(expected);
  });
});
