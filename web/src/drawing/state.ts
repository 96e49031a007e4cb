// The overlay records the panel and the import dialog produce, and the rules
// by which typed values become numbers.
import { readNumberText } from '../base/number-field';
import type { DxfDocument, DxfOverlay } from '../core/drawing';

export type DxfChannel = 1 | 2;

/** Largest DXF file the import reads. */
export const DXF_MAX_BYTES = 20 * 1024 * 1024;

/** A typed number; text that is not a finite number gives null. */
export const typedNumber = readNumberText;

/** The import dialog's scale: the typed number, 1 when it is not a number or not above 0. */
export const importScale = (text: string): number => {
  const v = typedNumber(text);
  return v !== null && v > 0 ? v : 1;
};

/** An offset typed in the panel (not a number gives 0). */
export const typedOffset = (text: string): number => typedNumber(text) ?? 0;

/** A scale typed in the panel: applied only above 0, else null (ignored). */
export const typedScale = (text: string): number | null => {
  const v = typedNumber(text);
  return v !== null && v > 0 ? v : null;
};

export function newOverlay(dxf: DxfDocument, scale: number, diameterMode: boolean, visibleLayers: string[]): DxfOverlay {
  return {
    dxf,
    zeroPoint: { x: 0, y: 0 },
    offsetZ: 0,
    offsetX: 0,
    mirrorZ: false,
    mirrorX: false,
    scale,
    diameterMode,
    visibleLayers,
  };
}

/** The panel's Reset: placement back to the start; the visible layers stay. */
export const resetOverlay = (o: DxfOverlay): DxfOverlay => ({
  ...o,
  zeroPoint: { x: 0, y: 0 },
  offsetZ: 0,
  offsetX: 0,
  mirrorZ: false,
  mirrorX: false,
  scale: 1,
  diameterMode: false,
});

/** A zero click: the drawing point becomes the origin; mirrors, scale and layers stay. */
export const withZeroPoint = (o: DxfOverlay, x: number, y: number): DxfOverlay => ({
  ...o,
  zeroPoint: { x, y },
  offsetZ: 0,
  offsetX: 0,
});

/** `name` added to or taken from `layers`, keeping the others' order. */
export const toggledLayer = (layers: readonly string[], name: string): string[] =>
  layers.includes(name) ? layers.filter((l) => l !== name) : [...layers, name];

/** The size in MB with one decimal, as the too-large message shows it. */
export const megabytes = (bytes: number): string => (bytes / 1048576).toFixed(1);
