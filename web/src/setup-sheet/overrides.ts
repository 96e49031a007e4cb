// The stored per-tool cost inputs of both channels ("ch1:" / "ch2:" keys),
// written by the setup sheet and read by the main window's reports.
import type { CostOverride, CostOverrideMap } from '../core';

export type { CostOverride, CostOverrideMap };
export const COST_OVERRIDES_KEY = 'setup-sheet-cost-overrides';

export function splitChannelOverrides(map: CostOverrideMap): {
  ch1: Record<string, CostOverride>;
  ch2: Record<string, CostOverride>;
} {
  const ch1: Record<string, CostOverride> = {};
  const ch2: Record<string, CostOverride> = {};
  for (const [key, value] of Object.entries(map)) {
    const colon = key.indexOf(':');
    if (colon < 0) continue;
    const channel = key.slice(0, colon);
    const tool = key.slice(colon + 1);
    if (channel === 'ch1') ch1[tool] = value;
    else if (channel === 'ch2') ch2[tool] = value;
  }
  return { ch1, ch2 };
}

export function dropChannelOverrides(map: CostOverrideMap, channel: number): CostOverrideMap {
  const prefix = channel === 1 ? 'ch1:' : 'ch2:';
  const out: CostOverrideMap = {};
  for (const [key, value] of Object.entries(map)) if (!key.startsWith(prefix)) out[key] = value;
  return out;
}

/** The stored map, or null when the key is absent or its value is not a JSON object. */
export function parseOverrides(raw: string | null): CostOverrideMap | null {
  if (raw === null) return null;
  try {
    const v: unknown = JSON.parse(raw);
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as CostOverrideMap) : null;
  } catch {
    return null;
  }
}
