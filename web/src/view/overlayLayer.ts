// The overlay layer: the drawing overlays on an off-screen canvas of their
// own, under the path layer, painted once for a placement (the view's scale,
// a pan beyond the layer's margin, the overlays themselves: zero point,
// offsets, mirrors, scale, diameter mode, visible layers and their colours)
// and only shifted or laid on otherwise. A drawing of a hundred thousand
// entities costs the browser's canvas seconds to stroke (dashed ellipses),
// so a drawing kept in the core is rasterised there, like the tool paths;
// playback, measuring, an edit or a new picture of the paths leave it be.
// While an overlay is shown the work-zero marks lie on this layer, under it,
// as the view paints them; otherwise they stay with the path layer.
import { OverlayImageHandle, toScreen, type PixelBox, type ViewTransform } from '../core/view';
import { drawDxfOverlay, layerRgb, type ViewDxfOverlay } from './overlay';
import { paintZeroMark } from './render';
import { covers, layerPad, layerSurface, newSurface, sameKey, type Layer, type NewSurface, type Surface } from './layer';
import { hiddenChannels, moves2Of, type ToolpathCanvasProps } from './viewProps';

/** The overlays the view shows, in painting order (K1's, then K2's). */
export const shownOverlays = (p: ToolpathCanvasProps): ViewDxfOverlay[] =>
  (p.dxfVisible ?? true) ? [p.dxfOverlay1, p.dxfOverlay2].filter((o): o is ViewDxfOverlay => !!o) : [];

// Which work-zero marks the view shows: K1's at drawn (0, 0), K2's at (its zAdd, 0).
const zeroMarks = (p: ToolpathCanvasProps): [boolean, number, string][] => {
  const hc = hiddenChannels(p);
  return [
    [!hc.has(1) && p.moves.length > 0, 0, 'rgba(0,229,255,0.8)'],
    [!hc.has(2) && moves2Of(p).length > 0, p.signs?.k2?.zAdd ?? 0, 'rgba(255,109,0,0.8)'],
  ];
};

/** Paints the work-zero marks of a canvas of w × h; a mark more than 30 px outside it is left out. Whether any was painted. */
export function paintZeroMarks(ctx: CanvasRenderingContext2D, p: ToolpathCanvasProps, view: ViewTransform, w: number, h: number): boolean {
  let painted = false;
  for (const [show, z, color] of zeroMarks(p)) {
    if (!show) continue;
    const s = toScreen(z, 0, view);
    if (s.px < -30 || s.py < -30 || s.px > w + 30 || s.py > h + 30) continue;
    paintZeroMark(ctx, s.px, s.py, color);
    painted = true;
  }
  return painted;
}

/** The core's picture the overlays kept there are rasterised onto. */
export interface OverlayRaster {
  readonly w: number;
  readonly h: number;
  clear(): void;
  draw(drawing: number, o: ViewDxfOverlay, layerRgb: Int32Array, view: ViewTransform): void;
  box(): PixelBox | null;
  image(): ImageData;
  free(): void;
}

export interface OverlayLayerSeams {
  surface?: NewSurface;
  raster?: (w: number, h: number) => OverlayRaster;
}

// While the wheel turns the last picture is stretched; it is painted again this long after the last step.
const SETTLE_MS = 150;

export class OverlayLayer {
  private layer: Layer | null = null;
  // The canvases kept while no overlay is shown.
  private kept: Surface | null = null;
  private scratch: Surface | null = null;
  private raster: OverlayRaster | null = null;
  private settle: ReturnType<typeof setTimeout> | 0 = 0;
  private surface: NewSurface;
  private makeRaster: (w: number, h: number) => OverlayRaster;

  constructor(private markDirty: () => void, seams: OverlayLayerSeams = {}) {
    this.surface = seams.surface ?? newSurface;
    this.makeRaster = seams.raster ?? ((w, h) => new OverlayImageHandle(w, h));
  }

  /** What the layer shows: the placement, the overlays and the marks under them. */
  private key(p: ToolpathCanvasProps, scale: number): unknown[] {
    return [scale, p.dxfOverlay1 ?? null, p.dxfOverlay2 ?? null, ...zeroMarks(p).flatMap(([show, z]) => [show, show && z])];
  }

  /** The layer for this frame, or null while no overlay is shown (the path layer paints the marks then). */
  frame(p: ToolpathCanvasProps, f: { view: ViewTransform; w: number; h: number }, settling: boolean): Layer | null {
    const shown = shownOverlays(p);
    const old = this.layer;
    if (shown.length === 0) {
      // The canvas stays for the next overlay; the core's picture (five bytes
      // a pixel of the layer) is made again then.
      if (old) this.kept = { canvas: old.canvas, ctx: old.ctx };
      this.layer = null;
      this.raster?.free();
      this.raster = null;
      return null;
    }
    const { view, w, h } = f;
    const key = this.key(p, view.scale);
    if (old && sameKey(old.key, key) && covers(old, view, w, h)) return old;
    if (old && settling && sameKey(old.key, key, 0)) {
      if (!this.settle) {
        this.settle = setTimeout(() => {
          this.settle = 0;
          this.markDirty();
        }, SETTLE_MS);
      }
      return old;
    }
    const pad = layerPad(w, h);
    const { canvas, ctx } = old ? layerSurface(old, false) : (this.kept ?? this.surface());
    this.kept = null;
    const W = w + 2 * pad;
    const H = h + 2 * pad;
    if (canvas.width !== W) canvas.width = W;
    if (canvas.height !== H) canvas.height = H;
    ctx.clearRect(0, 0, W, H);
    const shifted = { scale: view.scale, tx: view.tx + pad, ty: view.ty + pad };
    this.paint(ctx, p, shown, shifted, W, H);
    this.layer = { canvas, ctx, key, view: { ...view }, pad, steps: [0, 0] };
    return this.layer;
  }

  // The marks, then each overlay over them: a drawing kept in the core is
  // rasterised there (consecutive ones onto one picture), others are stroked
  // by the canvas.
  private paint(ctx: CanvasRenderingContext2D, p: ToolpathCanvasProps, shown: ViewDxfOverlay[], view: ViewTransform, W: number, H: number) {
    let drawn = paintZeroMarks(ctx, p, view, W, H);
    let pending = false;
    const layOn = () => {
      if (!pending) return;
      pending = false;
      const box = this.raster!.box();
      if (!box) return;
      const bw = box.x1 - box.x0;
      const bh = box.y1 - box.y0;
      const image = this.raster!.image();
      if (!drawn) {
        // Nothing under it: the pixels are the layer's as they are.
        ctx.putImageData(image, 0, 0, box.x0, box.y0, bw, bh);
      } else {
        const s = (this.scratch ??= this.surface());
        if (s.canvas.width !== bw || s.canvas.height !== bh) {
          s.canvas.width = bw;
          s.canvas.height = bh;
        }
        s.ctx.putImageData(image, -box.x0, -box.y0, box.x0, box.y0, bw, bh);
        ctx.drawImage(s.canvas, box.x0, box.y0);
      }
      drawn = true;
    };
    for (const o of shown) {
      const drawing = o.dxf.handle;
      if (drawing == null) {
        layOn();
        drawDxfOverlay(ctx, o, view);
        drawn = true;
        continue;
      }
      if (!pending) {
        if (!this.raster || this.raster.w !== W || this.raster.h !== H) {
          this.raster?.free();
          this.raster = null;
          this.raster = this.makeRaster(W, H);
        } else this.raster.clear();
        pending = true;
      }
      this.raster!.draw(drawing, o, layerRgb(o), view);
    }
    layOn();
  }

  /** The layer shown last. */
  get shown(): Layer | null {
    return this.layer;
  }

  /** Frees the picture held in the core, and the timer. */
  free() {
    if (this.settle) clearTimeout(this.settle);
    this.settle = 0;
    this.raster?.free();
    this.raster = null;
  }
}
