// Parts of the path layer's paths rasterised by a raster of their own: the
// workers paint their bands of a whole new picture this way. The raster
// takes each pixel's strokes the same within any clip, so the pixels of a
// part are those of the whole layer painted in one go, to the byte.
import { RasterHandle, type MovesHandle, type PixelBox, type RasterStyle, type StrokeOptions } from '../core/view';
import { batchColor, REF_LEG_COLOR } from './palettes';

/** The colour of each of the paths' styles in a theme. */
export const pathColour = (light: boolean) => (s: RasterStyle): string => (s.arrow ? REF_LEG_COLOR : batchColor(s, light));

/**
 * Parts of a w × h layer to paint: each channel's moves with its options,
 * the strokes taken within `clip` (all of `rects`' when not given) and
 * the pixels of `rects` composed. One clip around several rects takes the
 * moves once, where each rect of its own takes them all again.
 */
export interface BandRequest<M> {
  w: number;
  h: number;
  light: boolean;
  channels: { moves: M; options: StrokeOptions }[];
  rects: PixelBox[];
  clip?: PixelBox;
}

/** The composed pixels (straight RGBA rows) of the box of what a part's strokes cover. */
export interface BandPart {
  box: PixelBox;
  pixels: Uint8ClampedArray<ArrayBuffer>;
}

// What a step of painting in steps aims to take.
const STEP_MS = 4;
// Moves of the first step; later steps follow the time taken.
const FIRST_MOVES = 1000;

const now = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());

/**
 * Adds (or with `sign` -1 takes away) the moves of `options`' range, a few
 * milliseconds of them a step. With `last` false the step of the last moves
 * does not end there: what the caller does next follows in the same step.
 */
export function* addInSteps(
  raster: RasterHandle, moves: MovesHandle | null, options: StrokeOptions, colour: (s: RasterStyle) => string, sign: 1 | -1 = 1,
  last = true,
): Generator<void, void> {
  const total = Math.min(moves?.count ?? 0, options.end === undefined || options.end < 0 ? Infinity : options.end);
  let chunk = FIRST_MOVES;
  for (let begin = options.begin ?? 0; begin < total;) {
    const end = Math.min(total, begin + chunk);
    const t = now();
    raster.add(moves, { ...options, begin, end }, sign, colour);
    chunk = nextSize(chunk, now() - t);
    begin = end;
    if (last || begin < total) yield;
  }
}

/** The next step's size from what the last one of `size` took. */
export function nextSize(size: number, ms: number): number {
  if (ms <= 0) return size * 2;
  return Math.max(1, Math.min(size * 2, Math.round((size * STEP_MS) / ms)));
}

export class BandPainter {
  private raster: RasterHandle | null = null;

  /** The parts of `req`, in steps of a few milliseconds. */
  *paint(req: BandRequest<MovesHandle | null>): Generator<void, BandPart[]> {
    if (!this.raster || this.raster.w !== req.w || this.raster.h !== req.h) {
      this.raster?.free();
      this.raster = null;
      this.raster = new RasterHandle(req.w, req.h);
    } else this.raster.clear();
    const raster = this.raster;
    const colour = pathColour(req.light);
    const parts: BandPart[] = [];
    if (req.rects.length === 0) return parts;
    raster.clip(req.clip ?? req.rects.reduce(boxAround));
    for (const { moves, options } of req.channels) yield* addInSteps(raster, moves, options, colour);
    const c = raster.takeChanged();
    for (const rect of req.rects) {
      const box = c && within(c, rect);
      if (box) parts.push({ box, pixels: raster.composePixels(box) });
    }
    raster.clip(null);
    return parts;
  }

  free(): void {
    this.raster?.free();
    this.raster = null;
  }
}

/** Row `i` of `n` bands of about equal height of `r` (empty for a band without rows). */
export function rowBand(r: PixelBox, i: number, n: number): PixelBox {
  const h = r.y1 - r.y0;
  return { x0: r.x0, y0: r.y0 + Math.floor((h * i) / n), x1: r.x1, y1: r.y0 + Math.floor((h * (i + 1)) / n) };
}

/** The part of `a` within `b`, or null when they do not meet. */
export function within(a: PixelBox, b: PixelBox): PixelBox | null {
  const r = { x0: Math.max(a.x0, b.x0), y0: Math.max(a.y0, b.y0), x1: Math.min(a.x1, b.x1), y1: Math.min(a.y1, b.y1) };
  return r.x1 > r.x0 && r.y1 > r.y0 ? r : null;
}

/** The box around two boxes. */
export const boxAround = (a: PixelBox, b: PixelBox): PixelBox =>
  ({ x0: Math.min(a.x0, b.x0), y0: Math.min(a.y0, b.y0), x1: Math.max(a.x1, b.x1), y1: Math.max(a.y1, b.y1) });
