// The rules of the machine configuration dialog, apart from its layout: the
// working copy's edits, the number fields' fallbacks, the dialect's gate on
// two-channel mode and the summary line.
import { readNumberText } from '../base/number-field';
import { optimizeModeConfig, supportsTwoChannels, type ChannelConfig, type MachineConfig } from '../core';
import type { TextKey } from '../i18n';

export const RAPID_MIN = 5000;
export const RAPID_MAX = 40000;
export const RAPID_DEFAULT = 15000;

export const DIALECTS = [
  { id: 'fanuc', key: 'dialectFanuc' },
  { id: 'siemens', key: 'dialectSiemens840d' },
  { id: 'fagor', key: 'dialectFagor' },
  { id: 'okuma', key: 'dialectOkuma' },
  { id: 'mitsubishi', key: 'dialectMitsubishi' },
  { id: 'haas', key: 'dialectHaas' },
] as const;

/** The rapid field when it loses focus: an integer, 15000 when unreadable, kept within 5000..40000. */
export function rapidRateFromText(text: string): number {
  const n = readNumberText(text);
  if (n === null) return RAPID_DEFAULT;
  return Math.min(RAPID_MAX, Math.max(RAPID_MIN, Math.trunc(n)));
}

export const rapidRateText = (config: MachineConfig): string => String(config.rapidFeedRate ?? RAPID_DEFAULT);

/** A number field's entry, or `fallback` when it does not read as a number. */
export function numberOr(text: string, fallback: number): number {
  return readNumberText(text) ?? fallback;
}

/** An integer field's entry, or `fallback` when it does not read as an integer. */
export function integerOr(text: string, fallback: number): number {
  const n = readNumberText(text);
  return n === null ? fallback : Math.trunc(n);
}

export const toolChangeSeconds = (text: string): number => Math.max(0, numberOr(text, 0));

export function setField<K extends keyof MachineConfig>(c: MachineConfig, key: K, value: MachineConfig[K]): MachineConfig {
  return { ...c, [key]: value };
}

export function setChannelField<K extends keyof ChannelConfig>(
  c: MachineConfig, channel: 'k1' | 'k2', key: K, value: ChannelConfig[K],
): MachineConfig {
  return { ...c, [channel]: { ...c[channel], [key]: value } };
}

/**
 * A new dialect keeps the channel mode only where the control has a second
 * channel; optimise mode always draws two paths.
 */
export function chooseDialect(c: MachineConfig, dialect: string, isOptimizeMode: boolean): MachineConfig {
  const mode = isOptimizeMode ? '2-channel' : supportsTwoChannels(dialect) ? c.mode : '1-channel';
  return { ...c, cncDialect: dialect, mode };
}

/** Two-channel mode is offered only for a dialect with a second channel. */
export function chooseMode(c: MachineConfig, mode: MachineConfig['mode']): MachineConfig {
  if (mode === '2-channel' && !supportsTwoChannels(c.cncDialect)) return c;
  return { ...c, mode };
}

export interface DialogSelection {
  working: MachineConfig;
  selectedId: string | null;
  rapidText: string;
}

/** A preset or saved machine replaces the working copy whole. */
export function applyRecord(config: MachineConfig, id: string): DialogSelection {
  return { working: config, selectedId: id, rapidText: rapidRateText(config) };
}

/** What Confirm hands to the workspace. */
/** `v` kept within the bounds a field shows (either may be absent). */
export const withinBounds = (v: number, min?: number, max?: number): number =>
  Math.min(max ?? Infinity, Math.max(min ?? -Infinity, v));

export const SYNC_CODE_MIN = 0;
export const SYNC_CODE_MAX = 999;

/**
 * The number fields' bounds applied to a working copy, so what is stored is
 * what the fields allow (a Z offset typed as -500 and confirmed at once).
 */
export function boundedConfig(c: MachineConfig): MachineConfig {
  const z = c.k2.zOffset;
  const k2 = z !== undefined && z < 0 ? { ...c.k2, zOffset: 0 } : c.k2;
  const sync = (v: number) => withinBounds(v, SYNC_CODE_MIN, SYNC_CODE_MAX);
  const syncRange =
    sync(c.syncRange.min) !== c.syncRange.min || sync(c.syncRange.max) !== c.syncRange.max
      ? { min: sync(c.syncRange.min), max: sync(c.syncRange.max) }
      : c.syncRange;
  const secs = c.toolChangeTimeSeconds;
  const toolChangeTimeSeconds = secs !== undefined && secs < 0 ? 0 : secs;
  if (k2 === c.k2 && syncRange === c.syncRange && toolChangeTimeSeconds === secs) return c;
  return { ...c, k2, syncRange, toolChangeTimeSeconds };
}

export const confirmedConfig = (c: MachineConfig, isOptimizeMode: boolean): MachineConfig => {
  const b = boundedConfig(c);
  return isOptimizeMode ? { ...b, mode: '2-channel' } : b;
};

export const previewConfig = (c: MachineConfig, isOptimizeMode: boolean): MachineConfig =>
  isOptimizeMode ? optimizeModeConfig(c) : c;

// A text lookup: the window's t, or a table lookup in the tests.
type T = (key: TextKey) => string | undefined;

export function summaryLine(c: MachineConfig, t: T): string {
  const tx = (key: TextKey) => t(key) ?? '';
  if (c.mode !== '2-channel') return tx('oneChannelDesc');
  const k1x = tx(c.k1.xDirection === 'top-down' ? 'topDownShort' : 'bottomUpShort');
  const k1z = c.k1.zDirection === 'normal' ? tx('normalShort') : 'Z←';
  const k2x = tx(c.k2.xDirection === 'top-down' ? 'topDownShort' : 'bottomUpMirrored');
  const k2z = tx(c.k2.zDirection === 'normal' ? 'normalShort' : 'mirroredShort');
  const offset = (c.k2.zOffset ?? 0) > 0 ? `, offset ${String(c.k2.zOffset)}mm` : '';
  return `${tx('k1Name')}: X ${k1x}, ${k1z}  │  ${tx('k2Name')}: X ${k2x}, ${k2z}${offset}`;
}

/** A saved machine's name as typed: trimmed, or null when nothing is left. */
export function machineNameOf(text: string): string | null {
  const name = text.trim();
  return name === '' ? null : name;
}
