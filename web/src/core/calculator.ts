// The calculator windows' computations in the core: the machining data
// recomputation and the ISO 286 limits of one tolerance class. The tables the
// windows list from their first paint come from the generated file beside this.
import { callCore } from './runtime';

export { SIZE_RANGES, GRADE_NAMES, IT_TABLE, SHAFT_LETTERS, HOLE_LETTERS, type SizeRange } from './calculator-tables';

export type CalcField = 'dia' | 'vc' | 'n' | 'f' | 'vf' | 'lm' | 'tc' | 'r' | 'rmax' | 'rz' | 'ra';
export type CalcInputField = 'dia' | 'vc' | 'n' | 'f' | 'vf' | 'lm' | 'r';

export interface CalcState {
  dia: string;
  vc: string;
  n: string;
  f: string;
  vf: string;
  lm: string;
  tc: string;
  r: string;
  rmax: string;
  rz: string;
  ra: string;
  lastSpeed: 'vc' | 'n';
  lastFeed: 'f' | 'vf';
}

export const CALC_INITIAL_STATE: Readonly<CalcState> = Object.freeze({
  dia: '', vc: '', n: '', f: '', vf: '', lm: '', tc: '', r: '', rmax: '', rz: '', ra: '',
  lastSpeed: 'vc', lastFeed: 'f',
});

/** JSON carries no NaN or Infinity: such numbers travel as their names. */
const num = (x: number): number | string => (Number.isFinite(x) ? x : String(x));

/** `field` took `text`: every computed field rewritten from unrounded values. */
export function recomputeMachining(state: CalcState, field: CalcInputField, text: string): CalcState {
  return callCore<CalcState>('recomputeMachining', [state, field, text]);
}

// Interface of the core's calculator module (only the tests call it so far).
/** Rounded to `decimals` places (halves upward), shortest form; "" when not finite. */
export function roundTo(value: number, decimals: number): string {
  return callCore<string>('roundTo', [num(value), decimals]);
}

export type ToleranceType = 'hole' | 'shaft';

export interface LimitsResult {
  /** µm */
  upperDeviation: number;
  lowerDeviation: number;
  itWidth: number;
  /** mm */
  upperLimit: number;
  lowerLimit: number;
  midpoint: number;
}

/** Index into SIZE_RANGES, or -1 for a size of 0 or less, above 3150 or not a number. */
export function rangeIndex(size: number): number {
  return callCore<number>('rangeIndex', [num(size)]);
}

/** The limits of the class, or null where the standard defines none. */
export function computeLimits(type: ToleranceType, size: number, letter: string, gradeIndex: number): LimitsResult | null {
  return callCore<LimitsResult | null>('computeLimits', [type, num(size), letter, gradeIndex]);
}

/** Fixed decimals, halves away from zero; `plusSign` puts "+" before 0 and more; "—" when not finite. */
export function formatFixed(value: number, decimals: number, plusSign = false): string {
  return callCore<string>('formatFixed', [num(value), decimals, plusSign]);
}
