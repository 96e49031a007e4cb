import { describe, expect, it } from 'vitest';
import {
  CALC_INITIAL_STATE, computeLimits, formatFixed, GRADE_NAMES, HOLE_LETTERS, IT_TABLE, rangeIndex, recomputeMachining,
  roundTo, SHAFT_LETTERS, SIZE_RANGES,
} from './calculator';
import { CoreError } from './runtime';

describe('calculator core boundary', () => {
  it('recomputes a state and keeps its fields in order', () => {
    let s = recomputeMachining({ ...CALC_INITIAL_STATE }, 'dia', '50');
    s = recomputeMachining(s, 'vc', '200');
    s = recomputeMachining(s, 'f', '0.2');
    expect(s).toEqual({ ...CALC_INITIAL_STATE, dia: '50', vc: '200', n: '1273.2', f: '0.2', vf: '254.6' });
    expect(Object.keys(s)).toEqual(Object.keys(CALC_INITIAL_STATE));
    expect(() => recomputeMachining(s, 'tc' as 'dia', '1')).toThrow(CoreError);
    expect([roundTo(NaN, 1), roundTo(0.15, 2), roundTo(Infinity, 2)]).toEqual(['', '0.15', '']);
  });

  it('lists the tables the core computes with', () => {
    // Each range's bounds as the core places them: the upper inside, just above it outside.
    SIZE_RANGES.forEach((r, i) => {
      expect(rangeIndex(r.upper)).toBe(i);
      expect(rangeIndex(r.upper + 1e-9)).toBe(i + 1 < SIZE_RANGES.length ? i + 1 : -1);
    });
    expect([rangeIndex(0), rangeIndex(NaN)]).toEqual([-1, -1]);
    expect(GRADE_NAMES[8]).toBe('IT7');
    expect(IT_TABLE[4][8]).toBe(computeLimits('hole', 25, 'H', 8)!.itWidth);
    expect(SHAFT_LETTERS.map((l) => l.toUpperCase())).toEqual(HOLE_LETTERS);
  });

  it('answers limits as a record and writes them', () => {
    const r = computeLimits('shaft', 25, 'js', 8)!;
    expect(Object.keys(r)).toEqual(['upperDeviation', 'lowerDeviation', 'itWidth', 'upperLimit', 'lowerLimit', 'midpoint']);
    expect([formatFixed(r.upperDeviation, 1, true), formatFixed(r.lowerDeviation, 1, true), formatFixed(r.midpoint, 4)])
      .toEqual(['+10.5', '-10.5', '25.0000']);
    expect([formatFixed(-0, 1, true), formatFixed(NaN, 1)]).toEqual(['+0.0', '—']);
    expect(computeLimits('hole', 600, 'H', 0)).toBeNull();
    expect(() => computeLimits('pin' as 'hole', 25, 'H', 8)).toThrow(CoreError);
  });
});
