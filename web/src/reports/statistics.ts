// What the statistics panel shows: the cycle-time model's figures for one or
// two channels under the panel's own rapid rate, and the cell texts.
import {
  channelStats, formatMinutes, programStats, timeDefaults,
  type ChannelStats, type Move, type SyncPoint, type TimingSettings,
} from '../core';
import { readNumberText } from '../base/number-field';
import type { TextKey } from '../i18n';
import { pipelineStats } from '../core/pipeline';

export const STATS_RAPID_DEFAULT = timeDefaults.rapidRate;

export type CellFormat = 'time' | 'distance' | 'integer';

export const STAT_ROWS: readonly { key: TextKey; field: keyof ChannelStats; format: CellFormat }[] = [
  { key: 'g0Time', field: 'timeG0', format: 'time' },
  { key: 'cuttingTime', field: 'timeCutting', format: 'time' },
  { key: 'dwellG4', field: 'timeDwell', format: 'time' },
  { key: 'toolChangeTime', field: 'timeToolChange', format: 'time' },
  { key: 'totalTime', field: 'timeTotal', format: 'time' },
  { key: 'g0Distance', field: 'distanceG0', format: 'distance' },
  { key: 'cuttingDistance', field: 'distanceCutting', format: 'distance' },
  { key: 'blocks', field: 'blockCount', format: 'integer' },
  { key: 'toolChanges', field: 'toolChanges', format: 'integer' },
];

/** The rapid field's entry as a rate: as typed, never below 1 (empty or unreadable gives 1). */
export function statsRapidRate(text: string): number {
  const n = readNumberText(text);
  return n === null ? 1 : Math.max(1, n);
}

// Exported for its tests, which check it alone; in the page only `statisticsColumns` and `pipelineStatisticsColumns` call it.
export const statsTiming = (rapidRate: number): TimingSettings => ({ rapidRate, fallbackFeed: timeDefaults.fallbackFeed });

/** K1 alone, or K1, K2 and the program as a whole (its total time aware of the sync points). */
export function statisticsColumns(
  moves1: readonly Move[],
  moves2: readonly Move[],
  is2ch: boolean,
  syncPoints: readonly SyncPoint[],
  rapidRate: number,
): ChannelStats[] {
  const settings = statsTiming(rapidRate);
  if (!is2ch) return [channelStats(moves1, settings)];
  const p = programStats(moves1, moves2, settings, syncPoints);
  return [p.ch1, p.ch2, p.combined];
}

/** The same columns over the moves the pipeline holds (the workspace's channels). */
export function pipelineStatisticsColumns(
  is2ch: boolean,
  syncPoints: readonly SyncPoint[],
  rapidRate: number,
): ChannelStats[] {
  const settings = statsTiming(rapidRate);
  if (!is2ch) return [pipelineStats(settings, false)];
  const p = pipelineStats(settings, true, syncPoints);
  return [p.ch1, p.ch2, p.combined];
}

export interface CellText {
  main: string;
  /** Small muted text after or below the value. */
  sub?: string;
}

export function cellText(value: number, format: CellFormat): CellText {
  const v = Number(value);
  switch (format) {
    case 'time':
      return { main: formatMinutes(v), sub: `(${v.toFixed(2)} min)` };
    case 'distance':
      return { main: v.toFixed(1), sub: 'mm' };
    default:
      return { main: String(v) };
  }
}
