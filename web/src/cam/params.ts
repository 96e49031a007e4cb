// The cycle dialog's values: start values, presets, the last parameters, the
// feed unit toggle and the automatic tip code.
import { CAM_PARAM_DEFAULTS, defaultStock, type CamParams, type ContourChain } from '../core';
import { readNumberText } from '../base/number-field';
import { readStorage, writeStorage } from '../base/storage';

export const PRESETS_KEY = 'gcode-simulator-cam-roughing-presets';
export const LAST_PARAMS_KEY = 'cam-roughing-last-params';

export const LAST_PARAM_KEYS = [
  'camMode', 'direction', 'reverseDir', 'doc', 'noseRadius', 'feedrate', 'finalFeedSame', 'finalFeedrate', 'feedUnit',
  'decimals', 'xAllow', 'zAllow', 'uRetract', 'wRetract', 'compMode', 'compScope', 'finalPassXOffset',
  'finalPassZOffset', 'finishPassReverse', 'contourSide', 'docStrategy', 'allowRadialGrooving', 'allowAxialGrooving',
  'zClearance', 'xClearance',
] as const;

export type CamPreset = Omit<CamParams, 'stockXDia' | 'stockZ'> & { name: string; savedAt: number };

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function readJson(key: string): unknown {
  const raw = readStorage(key);
  if (raw == null) return null;
  try {
    return JSON.parse(raw);
  } catch {
    return null;
  }
}

export const autoTipCode = (side: 'OD' | 'ID', reverse: boolean): number =>
  side === 'OD' ? (reverse ? 4 : 3) : reverse ? 1 : 2;

export const autoStockZ = (chain: ContourChain, side: 'OD' | 'ID', reverse: boolean): string => {
  const d = defaultStock(chain, side);
  return reverse ? d.chuckZ : d.z;
};

/** Values of the fields of `source` that have the type of the start value. */
function typedFields(source: Record<string, unknown>): Partial<CamParams> {
  const out: Record<string, unknown> = {};
  for (const [k, start] of Object.entries(CAM_PARAM_DEFAULTS)) {
    const v = source[k];
    if (v !== undefined && typeof v === typeof start) out[k] = v;
  }
  return out as Partial<CamParams>;
}

export function startParams(chain: ContourChain, initial: Partial<CamParams> | null): CamParams {
  const stored = readJson(LAST_PARAMS_KEY);
  const source = initial ?? (isObject(stored) ? typedFields(stored) : {});
  const od = defaultStock(chain, 'OD');
  const p: CamParams = { ...CAM_PARAM_DEFAULTS, stockXDia: od.xDia, stockZ: od.z, ...source };
  if (initial?.tipCode === undefined) p.tipCode = autoTipCode(p.contourSide, p.reverseDir);
  if (initial?.stockXDia === undefined) p.stockXDia = defaultStock(chain, p.contourSide).xDia;
  if (initial?.stockZ === undefined) p.stockZ = autoStockZ(chain, p.contourSide, p.reverseDir);
  return p;
}

export function writeLastParams(p: CamParams): void {
  const out: Record<string, unknown> = {};
  for (const k of LAST_PARAM_KEYS) out[k] = p[k];
  writeStorage(LAST_PARAMS_KEY, JSON.stringify(out));
}

/** Newest first. */
export function readPresets(): CamPreset[] {
  const v = readJson(PRESETS_KEY);
  if (!Array.isArray(v)) return [];
  return v
    .filter((p): p is CamPreset => isObject(p) && typeof p.name === 'string')
    .sort((a, b) => (Number(b.savedAt) || 0) - (Number(a.savedAt) || 0));
}

function storedPresets(): CamPreset[] {
  const v = readJson(PRESETS_KEY);
  return Array.isArray(v) ? v.filter((p): p is CamPreset => isObject(p) && typeof p.name === 'string') : [];
}

export function savePreset(name: string, p: CamParams, now = Date.now()): void {
  // eslint-disable-next-line @typescript-eslint/no-unused-vars
  const { stockXDia, stockZ, ...fields } = p;
  const entry: CamPreset = { name, ...fields, savedAt: now };
  const list = storedPresets();
  const at = list.findIndex((x) => x.name === name);
  if (at >= 0) list[at] = entry;
  else list.push(entry);
  writeStorage(PRESETS_KEY, JSON.stringify(list));
}

export function deletePreset(name: string): void {
  writeStorage(PRESETS_KEY, JSON.stringify(storedPresets().filter((x) => x.name !== name)));
}

/** A preset's fields over the current values; fields older presets lack take their start values. */
export function applyPreset(cur: CamParams, preset: CamPreset): CamParams {
  const loaded = typedFields(preset as unknown as Record<string, unknown>);
  return {
    ...cur,
    docStrategy: 'constant', allowRadialGrooving: false, allowAxialGrooving: false, zClearance: '2', xClearance: '1',
    angledEntry: false, entryAngle: '45', entryFeedrate: '',
    ...loaded,
    stockXDia: cur.stockXDia,
    stockZ: cur.stockZ,
  };
}

/** Both feeds, and the entry feed, into the other unit. */
export function toggleFeedUnit(p: CamParams): CamParams {
  const toMin = p.feedUnit === 'mm/rev';
  const conv = (text: string, blankStays: boolean): string => {
    if (blankStays && text.trim() === '') return text;
    const n = readNumberText(text) ?? (toMin ? 0.2 : 200);
    return toMin ? String(Math.round(n * 1000)) : String(Math.round((n / 1000) * 1000) / 1000);
  };
  return {
    ...p,
    feedUnit: toMin ? 'mm/min' : 'mm/rev',
    feedrate: conv(p.feedrate, false),
    finalFeedrate: conv(p.finalFeedrate, false),
    entryFeedrate: conv(p.entryFeedrate, true),
  };
}

/** A fresh block id. */
export function newBlockId(): string {
  try {
    const c = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
    if (c?.randomUUID) return c.randomUUID();
  } catch {
    // fall through to the time-based id
  }
  return Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 10);
}
