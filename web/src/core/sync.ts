// Sync pairing, step timing and the cycle time model from the core.
import { callCore } from './runtime';

export interface SyncRef {
  mCode: number;
  lineNumber: number;
}

export type SyncStatementType = 'SETM' | 'WAITM' | 'WAITMC' | 'CLEARM' | 'WAITE';

export interface SyncStatement {
  type: SyncStatementType;
  marker: number;
  /** WAITM and WAITMC only. */
  channels?: number[];
  lineNumber: number;
}

export interface SyncPoint {
  mCode: number;
  k1: SyncRef | null;
  k2: SyncRef | null;
  status: 'paired' | 'k1-only' | 'k2-only';
  k1Type?: 'setm' | 'waitm';
  k2Type?: 'waitm' | 'waitmc';
}

/** The part of a machine configuration the pairing reads. */
export interface SyncConfigLike {
  cncDialect?: string;
  syncRange?: { min: number; max: number };
  syncCodeMin?: number;
  syncCodeMax?: number;
}

/** Siemens spindle selection, tested on the trimmed, upper-cased line. */
export const SETMS_PATTERN = /^(?:N\d+\s*)?SETMS\s*\(\s*(\d*)\s*\)/i;

export interface TimingSettings {
  rapidRate: number;
  fallbackFeed: number;
}

export const timeDefaults: Readonly<TimingSettings> = Object.freeze({ rapidRate: 15000, fallbackFeed: 1000 });

export interface ChannelStats {
  timeG0: number;
  timeCutting: number;
  timeDwell: number;
  timeToolChange: number;
  timeTotal: number;
  distanceG0: number;
  distanceCutting: number;
  blockCount: number;
  toolChanges: number;
}

export interface ProgramStats {
  ch1: ChannelStats;
  ch2: ChannelStats;
  combined: ChannelStats;
}

/** JSON carries no NaN or Infinity: such numbers travel as their names. */
const num = (x: number | null | undefined): number | string | null =>
  x === null || x === undefined ? null : Number.isFinite(x) ? x : String(x);

const fromCore = (v: number | string): number => (typeof v === 'number' ? v : Number(v));

export function pairSyncPoints(textK1: string, textK2: string, config: SyncConfigLike): SyncPoint[] {
  return callCore<SyncPoint[]>('pairSyncPoints', [textK1, textK2, config]);
}

export function parseSyncStatements(text: string): SyncStatement[] {
  return callCore<SyncStatement[]>('parseSyncStatements', [text]);
}

export function findSyncMCodes(text: string, config: SyncConfigLike): SyncRef[] {
  return callCore<SyncRef[]>('findSyncMCodes', [text, config]);
}

export function syncArguments(line: string, keyword = 'WAITM'): number[] {
  return callCore<number[]>('syncArguments', [line, keyword]);
}

// Interface of the core's sync module (only the tests call it so far).
/**
 * A dwell before the first move of every new tool. With `ms` not above 0 the
 * very same list is returned (no call into the core).
 */
export function insertToolChangeDwells<M extends object>(moves: M[], ms: number): M[] {
  if (!(ms > 0)) return moves;
  return callCore<M[]>('insertToolChangeDwells', [moves, num(ms)]);
}

// Interface of the core's sync module (only the tests call it so far).
export function stepDurationMs(moves: readonly object[], index: number, rapid = 15000): number {
  if (!Number.isInteger(index) || index < 0 || index >= moves.length) return 100;
  // Only the step itself matters: pass it alone rather than the whole list.
  return fromCore(callCore<number | string>('stepDurationMs', [[moves[index]], 0, num(rapid)]));
}

export function moveLength(move: object): number {
  return fromCore(callCore<number | string>('moveLength', [move]));
}

export function moveTime(move: object, settings: TimingSettings = timeDefaults): number {
  return fromCore(callCore<number | string>('moveTime', [move, settings]));
}

export function timeUpToLine(moves: readonly object[], line: number, settings: TimingSettings = timeDefaults): number {
  return fromCore(callCore<number | string>('timeUpToLine', [moves, num(line), settings]));
}

// Interface of the core's sync module (only the tests call it so far).
/** Minutes per tool code, in order of first appearance. */
export function timePerTool(moves: readonly object[], settings: TimingSettings = timeDefaults): Map<string, number> {
  const pairs = callCore<[string, number | string][]>('timePerTool', [moves, settings]);
  return new Map(pairs.map(([code, t]) => [code, fromCore(t)]));
}

export function channelStats(moves: readonly object[], settings: TimingSettings = timeDefaults): ChannelStats {
  return callCore<ChannelStats>('channelStats', [moves, settings]);
}

export function programStats(
  movesK1: readonly object[],
  movesK2: readonly object[],
  settings: TimingSettings = timeDefaults,
  syncPoints?: readonly SyncPoint[] | null,
): ProgramStats {
  return callCore<ProgramStats>('programStats', [movesK1, movesK2, settings, syncPoints ?? null]);
}

export function formatMinutes(minutes: number): string {
  return callCore<string>('formatMinutes', [num(minutes) ?? 'NaN']);
}

export function cuttingSpeed(diameter: number | null | undefined, rpm: number | null | undefined): number | null {
  return callCore<number | null>('cuttingSpeed', [num(diameter), num(rpm)]);
}
