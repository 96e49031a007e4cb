// Colours of the lathe view: the tool palettes of both channels and themes,
// and the colour of a move or a stroke batch.
import { NEUTRAL_SLOT, type StrokeStyle, type ViewMove } from '../core/view';

export const TOOL_PALETTE_K1_DARK = ['#00E5FF', '#76FF03', '#E040FB', '#FFD740', '#69F0AE', '#FF4081', '#40C4FF', '#B2FF59'] as const;
export const TOOL_PALETTE_K2_DARK = ['#FF6D00', '#FF4081', '#FFD740', '#FF1744', '#F4511E', '#FF6E40', '#FFAB40', '#FF9100'] as const;
export const TOOL_PALETTE_K1_LIGHT = ['#1e3a8a', '#6d28d9', '#15803d', '#ea580c', '#ec4899', '#4338ca', '#a21caf', '#d97706'] as const;
export const TOOL_PALETTE_K2_LIGHT = ['#ea580c', '#d97706', '#15803d', '#ec4899', '#a21caf', '#7c3aed', '#ca8a04', '#059669'] as const;

// A move after a tool cancel (T0000, toolIndex −1) has no palette slot; it is
// drawn in a grey that reads on both backgrounds.
export const NEUTRAL_TOOL_DARK = '#9e9e9e';
export const NEUTRAL_TOOL_LIGHT = '#6b7280';

// Exported for its tests, which check it alone; in the page only `slotColor` calls it.
/** "#RRGGBB" with an alpha as "rgba(r,g,b,a)". */
export function hexWithAlpha(hex: string, alpha: number): string {
  const v = hex.replace('#', '');
  const r = parseInt(v.slice(0, 2), 16);
  const g = parseInt(v.slice(2, 4), 16);
  const b = parseInt(v.slice(4, 6), 16);
  return `rgba(${r},${g},${b},${alpha})`;
}

/** Palette colour of a tool slot (toolIndex mod 8, or −1 for no tool). */
export function toolColor(slot: number, isK2: boolean, isLight: boolean): string {
  if (slot < 0 || !Number.isFinite(slot)) return isLight ? NEUTRAL_TOOL_LIGHT : NEUTRAL_TOOL_DARK;
  const palette = isLight
    ? isK2 ? TOOL_PALETTE_K2_LIGHT : TOOL_PALETTE_K1_LIGHT
    : isK2 ? TOOL_PALETTE_K2_DARK : TOOL_PALETTE_K1_DARK;
  return palette[slot % 8];
}

export const toolSlot = (toolIndex: number): number => (toolIndex < 0 ? NEUTRAL_SLOT : toolIndex % 8);

function slotColor(rapid: boolean, slot: number, faded: boolean, isK2: boolean, isLight: boolean): string {
  if (rapid) {
    if (isK2) return isLight ? (faded ? 'rgba(107,33,168,0.45)' : '#6b21a8') : faded ? 'rgba(179,136,255,0.35)' : '#b388ff';
    return isLight ? (faded ? 'rgba(185,28,28,0.45)' : '#b91c1c') : faded ? 'rgba(239,68,68,0.35)' : '#ef4444';
  }
  const c = toolColor(slot, isK2, isLight);
  return faded ? hexWithAlpha(c, isLight ? 0.45 : 0.35) : c;
}

export function moveColor(move: Pick<ViewMove, 'type' | 'toolIndex'>, faded: boolean, isK2: boolean, isLight: boolean): string {
  return slotColor(move.type === 'G0', toolSlot(move.toolIndex), faded, isK2, isLight);
}

export const REF_LEG_COLOR = '#f59e0b';

/** Colour of a stroke batch from the core. */
export function batchColor(b: StrokeStyle, isLight: boolean): string {
  switch (b.role) {
    case 'refLeg': return REF_LEG_COLOR;
    case 'highlightHalo': return 'rgba(250,180,40,0.18)';
    case 'highlight': return '#fab828';
    case 'hover': return 'rgba(250,204,21,0.8)';
    case 'selectedHalo': return 'rgba(250,204,21,0.25)';
    case 'selected': return '#facc15';
    case 'minimap': return slotColor(b.rapid, b.slot, false, b.channel === 2, false);
    default: return slotColor(b.rapid, b.slot, b.faded, b.channel === 2, isLight);
  }
}
