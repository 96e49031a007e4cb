// JavaScript-compatible number helpers of the core (used to check the core
// writes numbers exactly as the documents do).
import { callCore } from './runtime';

export const jsNumberToString = (x: number): string => callCore<string>('jsNumberToString', [x]);
export const jsToFixed = (x: number, digits: number): string => callCore<string>('jsToFixed', [x, digits]);
