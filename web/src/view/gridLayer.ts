// The grid layer: the background and the grid lines on an opaque off-screen
// canvas, painted again only for a new scale, theme or background, or a pan
// beyond its margin.
import { paintBackground, paintGridLines } from './render';
import { covers, layerPad, layerSurface, newSurface, sameKey, type Layer, type NewSurface } from './layer';
import type { ViewFrame } from './pathLayer';

export class GridLayer {
  private grid: Layer | null = null;

  constructor(private surface: NewSurface = newSurface) {}

  /** The layer for this frame; null while the wheel turns, when the frame paints the grid itself rather than stretch thin lines. */
  frame(f: ViewFrame, showGrid: boolean, background: string, settling: boolean): Layer | null {
    const { w, h, view } = f;
    const key = [view.scale, f.light, showGrid, background];
    const old = this.grid;
    if (old && sameKey(old.key, key) && covers(old, view, w, h)) return old;
    if (settling) return null;
    const pad = layerPad(w, h);
    const { canvas, ctx } = layerSurface(old, true, this.surface);
    canvas.width = w + 2 * pad;
    canvas.height = h + 2 * pad;
    paintBackground(ctx, canvas.width, canvas.height, background);
    if (showGrid) paintGridLines(ctx, { scale: view.scale, tx: view.tx + pad, ty: view.ty + pad }, canvas.width, canvas.height, f.light);
    this.grid = { canvas, ctx, key, view: { ...view }, pad, steps: [0, 0] };
    return this.grid;
  }

  /** The layer shown last. */
  get shown(): Layer | null {
    return this.grid;
  }
}
