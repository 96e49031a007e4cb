// The frame composer: puts a frame on the visible canvas. A frame whose
// inputs other than the playback and an edit's are unchanged repaints only
// the boxes of what changed (sprites where they were and where they are,
// pixels newly laid on the path layer, a new minimap), copied from a picture
// of what lies under the sprites: the browser copies every canvas pixel an
// operation may touch to the window, whatever the clip.
import type { FitBox } from '../core/view';
import { frameBoxes } from './frameBoxes';
import { newSurface, sameKey, type NewSurface } from './layer';
import type { Box, Sprite } from './render';

/** One frame as the composer takes it. */
export interface FramePicture {
  /** Everything the frame paints that is not playback nor an edit's moves. */
  key: unknown[];
  bounds: FitBox | null;
  /** The moves drawn over the layers and the tool markers, in order. */
  sprites: { layered: Sprite[]; markers: Sprite[] };
  /** The boxes of everything drawn over the base, in its order. */
  over: (Box | null)[];
  /** What the path layer changed: nothing, a box of the canvas, or everything. */
  layerChange: Box | 'all' | null;
  minimapChanged: boolean;
  minimapBox: Box;
  /** Measuring and picking draw across the canvas: the frame is painted whole. */
  wholeOnly: boolean;
  /** What lies under the sprites. */
  paintBase(c: CanvasRenderingContext2D): void;
  /** The rest, in order; within `box` only what reaches into it. */
  paintOver(c: CanvasRenderingContext2D, box: Box | null): void;
}

const sameBounds = (a: FitBox | null, b: FitBox | null) =>
  a === b || (!!a && !!b && a.minX === b.minX && a.maxX === b.maxX && a.minZ === b.minZ && a.maxZ === b.maxZ);

export class FrameComposer {
  // The last frame's inputs, box and sprites.
  private key: unknown[] | null = null;
  private bounds: FitBox | null = null;
  private sprites: Sprite[] = [];
  // The view-sized picture behind partial frames, opaque like the canvas.
  private base: CanvasRenderingContext2D | null = null;
  private baseValid = false;

  constructor(private surface: NewSurface = newSurface) {}

  /** The next frame is painted whole. */
  forget() {
    this.key = null;
  }

  /** The next frame is painted whole, and so is the picture under the sprites. */
  invalidate() {
    this.key = null;
    this.baseValid = false;
  }

  /** Paints `f` on `ctx`, of size `w` × `h`; `resized` when the canvas was just cleared by a new size. */
  compose(ctx: CanvasRenderingContext2D, w: number, h: number, resized: boolean, f: FramePicture) {
    let boxes: Box[] | null = null;
    const partial = !resized && !f.wholeOnly && this.key && sameKey(this.key, f.key) && f.layerChange !== 'all';
    const shown = [...f.sprites.layered, ...f.sprites.markers];
    if (partial) {
      const was = this.sprites.map((s) => s.sig).join('|');
      const now = shown.map((s) => s.sig).join('|');
      const dirty: (Box | null)[] = [];
      if (was !== now) for (const s of [...this.sprites, ...shown]) dirty.push(s.box);
      dirty.push(f.layerChange as Box | null);
      // The minimap's view rectangle follows the box too.
      if (f.minimapChanged || !sameBounds(this.bounds, f.bounds)) dirty.push(f.minimapBox);
      boxes = frameBoxes(dirty, f.over, w, h);
    }
    this.key = f.key;
    this.bounds = f.bounds;
    this.sprites = shown;
    if (boxes && boxes.length === 0) return;
    if (!boxes) {
      f.paintBase(ctx);
      f.paintOver(ctx, null);
      this.baseValid = false;
      return;
    }
    const base = this.baseSurface(w, h);
    if (!this.baseValid) {
      f.paintBase(base);
      this.baseValid = true;
    } else if (f.layerChange) {
      const c = f.layerChange as Box;
      base.save();
      base.beginPath();
      base.rect(c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
      base.clip();
      f.paintBase(base);
      base.restore();
    }
    for (const b of boxes) {
      const bw = b.x1 - b.x0;
      const bh = b.y1 - b.y0;
      ctx.drawImage(base.canvas, b.x0, b.y0, bw, bh, b.x0, b.y0, bw, bh);
      ctx.save();
      ctx.beginPath();
      ctx.rect(b.x0, b.y0, bw, bh);
      ctx.clip();
      f.paintOver(ctx, b);
      ctx.restore();
    }
  }

  private baseSurface(w: number, h: number): CanvasRenderingContext2D {
    if (!this.base) this.base = this.surface(true).ctx;
    const c = this.base.canvas;
    if (c.width !== w || c.height !== h) {
      c.width = w;
      c.height = h;
      this.baseValid = false;
    }
    return this.base;
  }
}
