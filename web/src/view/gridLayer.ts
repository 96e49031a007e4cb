// The grid layer: the background and the grid lines on an opaque off-screen
// canvas, painted again only for a new scale, theme or background, or a pan
// beyond its margin. A large layer (its margin makes it several times the
// view's area, and long thin lines are slow to paint in WebKit) is painted
// one operation a task — the background, the fine lines, the coarse lines —
// while the frames wait for it: the same operations on the same canvas, so
// the same pixels, without the whole painting in the frame's one task.
import { paintBackground, strokeGridLevel, gridLevels } from './render';
import { covers, layerPad, layerSurface, newSurface, sameKey, type Layer, type NewSurface } from './layer';
import type { ViewFrame } from './pathLayer';

/** A layer of fewer pixels than this is painted whole at once (a few ms even in WebKit). */
export const SPLIT_FROM_PIXELS = 1_000_000;

/** Runs `fn` in a task of its own; returns how to call it off. */
export type Later = (fn: () => void) => () => void;
// Zero timeouts: a chain of three stays clear of the clamping of longer
// chains, and runs on the page's timer clock, as the frames do.
const timeout: Later = (fn) => {
  const id = setTimeout(fn, 0);
  return () => clearTimeout(id);
};

/**
 * What the frame gets: the layer, nothing (it paints the grid itself) or
 * 'pending' (the frame waits for the layer; `atOnce` paints it in the frame).
 */
export type GridFrame = Layer | null | 'pending';

export class GridLayer {
  private grid: Layer | null = null;
  // The layer in painting and the task of its next operation.
  private painting: Layer | null = null;
  private cancel: (() => void) | null = null;

  /** `ready` is called once a layer painted over several tasks is done. */
  constructor(private surface: NewSurface = newSurface, private later: Later = timeout, private ready: () => void = () => {}) {}

  /** The layer for this frame; null while the wheel turns, when the frame paints the grid itself rather than stretch thin lines. */
  frame(f: ViewFrame, showGrid: boolean, background: string, settling: boolean, atOnce = false): GridFrame {
    const { w, h, view } = f;
    const key = [view.scale, f.light, showGrid, background];
    const old = this.grid;
    if (old && sameKey(old.key, key) && covers(old, view, w, h)) return old;
    const pending = this.painting;
    if (pending && !atOnce && sameKey(pending.key, key) && covers(pending, view, w, h)) return 'pending';
    if (settling) return null;
    this.stop();
    const pad = layerPad(w, h);
    const { canvas, ctx } = layerSurface(old ?? pending, true, this.surface);
    canvas.width = w + 2 * pad;
    canvas.height = h + 2 * pad;
    const W = canvas.width;
    const H = canvas.height;
    const gridView = { scale: view.scale, tx: view.tx + pad, ty: view.ty + pad };
    const ops: (() => void)[] = [() => paintBackground(ctx, W, H, background)];
    if (showGrid) for (const [step, colour] of gridLevels(view.scale, f.light)) ops.push(() => strokeGridLevel(ctx, gridView, W, H, step, colour));
    const layer: Layer = { canvas, ctx, key, view: { ...view }, pad, steps: [0, 0] };
    if (atOnce || W * H < SPLIT_FROM_PIXELS) {
      for (const op of ops) op();
      this.grid = layer;
      return layer;
    }
    // The canvas holds no finished layer until the last operation.
    this.grid = null;
    this.painting = layer;
    const next = () => {
      this.cancel = this.later(() => {
        this.cancel = null;
        ops.shift()?.();
        // Reading a pixel makes the canvas do the drawing it has been handed
        // in this task, not when the layer is first drawn.
        ctx.getImageData(0, 0, 1, 1);
        if (ops.length) return next();
        this.painting = null;
        this.grid = layer;
        this.ready();
      });
    };
    next();
    return 'pending';
  }

  /** The layer shown last. */
  get shown(): Layer | null {
    return this.grid;
  }

  /** Calls off a painting in progress (the view goes). */
  free() {
    this.stop();
  }

  private stop() {
    this.cancel?.();
    this.cancel = null;
    this.painting = null;
  }
}
