import { describe, expect, it } from 'vitest';
import { isInvalidNumberText, readNumberText } from './number-field';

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
