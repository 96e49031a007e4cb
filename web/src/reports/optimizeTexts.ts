// How the optimise report writes its figures: money, savings shown as a
// change, per-tool differences, statuses and their colours.
import { readNumberText } from '../base/number-field';
import type { ToolDiff } from '../core';

export const GREEN = '#22c55e';
export const RED = '#ef4444';
export const ORANGE = '#fb923c';
export const MUTED = 'var(--text-muted)';
export const ORIGINAL_COLOR = '#00E5FF';
export const OPTIMIZED_COLOR = '#fb923c';

const known = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v);

/** 4 decimals (or `digits`), "—" when unknown. */
export function money(v: number | null | undefined, digits = 4): string {
  return known(v) ? v.toFixed(digits) : '—';
}

/**
 * A figure as it is compared: 0 when `format` shows it as 0, so that a float
 * residue of a difference is neither a saving nor a loss.
 */
export function atShown(v: number, format: (v: number) => string): number {
  return format(Math.abs(v)) === format(0) ? 0 : v;
}

/** A saving as a change: "−" for 0 or more, "+" when negative, then the absolute value. */
export function savingChange(saved: number | null | undefined, format: (v: number) => string): string {
  if (!known(saved)) return '—';
  return (atShown(saved, format) >= 0 ? '−' : '+') + format(Math.abs(saved));
}

/** The percentage under a saving: sign by the saving, 1 decimal; none when it shows as 0. */
export function savingPct(saved: number | null | undefined, pct: number | null | undefined): string {
  if (!known(pct) || !known(saved)) return '—';
  const text = Math.abs(pct).toFixed(1);
  const sign = text === (0).toFixed(1) ? '' : saved > 0 ? '−' : saved < 0 ? '+' : '';
  return sign + text + '%';
}

/** Green above 0, red below, muted at 0 (as `format` shows it, when given) or unknown. */
export function savingColor(saved: number | null | undefined, format?: (v: number) => string): string {
  if (!known(saved)) return MUTED;
  const v = format ? atShown(saved, format) : saved;
  if (v === 0) return MUTED;
  return v > 0 ? GREEN : RED;
}

/** A difference per tool (optimised minus original): "↓" for 0 or less, "↑" above. */
export function difference(d: number | null | undefined, format: (v: number) => string): { text: string; color: string } {
  if (!known(d)) return { text: '—', color: MUTED };
  const v = atShown(d, format);
  return { text: (v <= 0 ? '↓' : '↑') + format(Math.abs(d)), color: savingColor(-v) };
}

export function toolStatus(d: ToolDiff): { text: string; color: string } {
  if (!d.inOriginal) return { text: 'Added', color: GREEN };
  if (!d.inOptimized) return { text: 'Removed', color: RED };
  if (d.hasParamChange) return { text: 'Changed', color: ORANGE };
  return { text: 'Same', color: MUTED };
}

/** The number grouped as the system locale writes it, and " pcs". */
export function pieces(quantity: number): string {
  return quantity.toLocaleString() + ' pcs';
}

/** An empty field gives an empty quantity, anything else its whole part, not below 0. */
export function parseQuantity(raw: string): number | null {
  if (raw.trim() === '') return null;
  const v = readNumberText(raw);
  return v === null ? 0 : Math.max(0, Math.trunc(v));
}

/** A typed power or rate below 0 (or no number) counts as 0. */
export function nonNegative(raw: string): number {
  const v = readNumberText(raw);
  return v !== null && v > 0 ? v : 0;
}

export interface SectionVisibility {
  changelog: boolean;
  chart: boolean;
  energy: boolean;
  breakeven: boolean;
}
export const SECTION_VIS_KEY = 'optimize-report-section-vis';
export const DEFAULT_SECTIONS: SectionVisibility = { changelog: false, chart: false, energy: false, breakeven: false };

/** Stored fields merged over the defaults; anything unreadable gives the defaults. */
export function parseSections(raw: string | null): SectionVisibility {
  if (raw === null) return { ...DEFAULT_SECTIONS };
  try {
    const v: unknown = JSON.parse(raw);
    if (!v || typeof v !== 'object' || Array.isArray(v)) return { ...DEFAULT_SECTIONS };
    const out = { ...DEFAULT_SECTIONS };
    for (const k of Object.keys(out) as (keyof SectionVisibility)[]) {
      const f = (v as Record<string, unknown>)[k];
      if (typeof f === 'boolean') out[k] = f;
    }
    return out;
  } catch {
    return { ...DEFAULT_SECTIONS };
  }
}
