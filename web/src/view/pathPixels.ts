// The path layer's tool paths as pixels the core rasterises: a long
// program's strokes cost the browser's rasteriser seconds for any part of
// the picture (thousands of long strokes cross every part of it), while the
// core's raster takes a changed move away and adds the new one in the pixels
// they cover, and the part composed again is the whole picture's there, to
// the last level. The layer is what lies under the paths (painted by the
// canvas once per picture, kept on a canvas of its own) with the paths'
// pixels laid over it, so a part of it is made again from the two alone.
import { RasterHandle, type MovesHandle, type PixelBox, type RasterStyle, type StrokeOptions } from '../core/view';
import { addInSteps, nextSize, pathColour, type BandPart } from './bandPainter';
import type { BandJob, BandPool } from './bandPool';
import type { PaintStep } from './paintJob';
import { unionBox } from './render';

export { addInSteps } from './bandPainter';

/** Moves replaced: those of `before` taken away, those of `after` added, each with its options. */
export interface ReplacedMoves {
  before: MovesHandle | null;
  beforeOptions: StrokeOptions;
  after: MovesHandle | null;
  afterOptions: StrokeOptions;
}

/** One channel's moves as the layer shows them. */
export interface RasterChannel {
  moves: MovesHandle | null;
  options: StrokeOptions;
}

// What a step of a painting in slices aims to take.
const STEP_MS = 4;
// Rows of the first step of composing; later steps follow the time taken.
const FIRST_ROWS = 32;
// Pixels an edit's change composes first; later pieces follow the time taken
// (composing and laying on a pixel costs WebKit several times Chromium's).
const FIRST_BAND_PIXELS = 16384;

const now = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());

export class PathPixels {
  private raster: RasterHandle | null = null;
  private below: HTMLCanvasElement | null = null;
  private pixels: HTMLCanvasElement | null = null;
  private light = false;
  // The box of every pixel the paths have covered since the last whole painting.
  private box: PixelBox | null = null;
  /** What the pixels show (the caller's layer); null while they show nothing whole. */
  owner: unknown = null;

  private colour = (s: RasterStyle) => pathColour(this.light)(s);

  /** `bands`: the workers a whole painting in slices hands its parts to, when there are. */
  constructor(private bands: () => BandPool | null = () => null) {}

  // The raster and the two canvases at the layer's size, empty; in steps
  // when `sliced` (clearing a layer-sized canvas in WebKit, or a raster of
  // many tiles, takes about a frame's time each).
  private *ready(w: number, h: number, sliced: boolean): Generator<void, RasterHandle> {
    if (!this.raster || this.raster.w !== w || this.raster.h !== h) {
      this.raster?.free();
      // Not the freed one, should the new one fail.
      this.raster = null;
      this.raster = new RasterHandle(w, h);
    } else this.raster.clear();
    for (const name of ['below', 'pixels'] as const) {
      if (sliced) yield;
      const c = (this[name] ??= document.createElement('canvas'));
      if (c.width !== w || c.height !== h) {
        c.width = w;
        c.height = h;
      } else c.getContext('2d')!.clearRect(0, 0, w, h);
    }
    return this.raster;
  }

  /**
   * Paints a whole layer on `ctx` (of size w × h; what it held goes): `paintBelow` on
   * the canvas under the paths, then the channels' paths. In steps when
   * `sliced`; the pixels belong to `owner` once it is done.
   *
   * With `first`, the paths' pixels within it are made first and the layer
   * laid on `ctx` with them (`onFirst` is called then: what a view shows is
   * complete), and the margin around it is filled after, in the same steps
   * (`onMargin` is called once it is laid on too). The raster takes each
   * pixel's strokes once either way, so the finished layer is the one
   * painted in one go, to the byte.
   *
   * In slices, with workers, they paint the parts in bands (each pixel's
   * strokes the same, so the same bytes), the steps waiting for them; the
   * layer's own raster then takes the same strokes in further steps, so an
   * edit or a playback step changes it as it changes one painted here. A
   * part the workers failed is painted here.
   */
  *paintWhole(
    ctx: CanvasRenderingContext2D, w: number, h: number, channels: RasterChannel[], light: boolean,
    paintBelow: (ctx: CanvasRenderingContext2D) => void, owner: unknown, sliced: boolean,
    first?: PixelBox, onFirst?: () => void, onMargin?: () => void,
  ): Generator<PaintStep, void> {
    this.owner = null;
    this.light = light;
    const whole = { x0: 0, y0: 0, x1: w, y1: h };
    const groups = first ? [[first], around(first, w, h)] : [[whole]];
    const pool = sliced ? this.bands() : null;
    // Each group is handed to the workers as soon as they can take it: the
    // first before the layer's own canvases are made ready, the margin as
    // soon as the first is back.
    const jobs: (BandJob | null)[] = [];
    const hand = (k: number) => {
      if (pool && k < groups.length && jobs[k] === undefined) jobs[k] = pool.paint({ w, h, light, channels, rects: groups[k] });
    };
    if (pool) yield* pool.handOver(channels.map((c) => c.moves));
    // The parts the workers painted, whose strokes the raster takes after.
    const painted: PixelBox[] = [];
    let box: PixelBox | null = null;
    let raster: RasterHandle;
    try {
      hand(0);
      // The step that handed the workers the part in view ends here, and
      // before the raster is cleared (a frame's time for one of many tiles).
      if (sliced) yield;
      raster = yield* this.ready(w, h, sliced);
      const below = this.below!.getContext('2d')!;
      if (sliced) yield;
      paintBelow(below);
      for (const [k, group] of groups.entries()) {
        hand(k);
        const parts = yield* partsOf(jobs[k] ?? null);
        hand(k + 1);
        if (parts) {
          painted.push(...group);
          // Each part's box of its strokes, put together from the bands, as
          // a painting here lays it on: pixels without strokes are transparent.
          for (const part of group) {
            const bands = parts.filter(({ box: b }) => b.x0 >= part.x0 && b.x1 <= part.x1 && b.y0 >= part.y0 && b.y1 <= part.y1);
            const changed = bands.reduce<PixelBox | null>((u, b) => unionBox(u, b.box), null);
            if (!changed) continue;
            box = unionBox(box, changed);
            yield* this.composeBox(joined(changed, bands), changed, h, sliced);
          }
        } else {
          for (const part of group) {
            raster.clip(part);
            for (const { moves, options } of channels) {
              if (sliced) yield* addInSteps(raster, moves, options, this.colour);
              else raster.add(moves, options, 1, this.colour);
            }
            // Only the box of the strokes: the rest stays transparent.
            const changed = raster.takeChanged();
            box = unionBox(box, changed);
            yield* this.composeBox(raster, changed, h, sliced);
          }
        }
        if (k === 0 && first) {
          layOn(ctx, this.below!, this.pixels!, w, h);
          onFirst?.();
        }
      }
    } finally {
      // Called off: what the workers were handed is called off too.
      for (const job of jobs) job?.cancel();
    }
    raster.clip(null);
    this.box = box;
    if (!first) layOn(ctx, this.below!, this.pixels!, w, h);
    else if (box) {
      // The margin's pixels: those of `first` are on `ctx` already.
      const { x0, y0, x1, y1 } = box;
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      for (const m of around(first, w, h)) {
        const r = { x0: Math.max(x0, m.x0), y0: Math.max(y0, m.y0), x1: Math.min(x1, m.x1), y1: Math.min(y1, m.y1) };
        if (r.x0 >= r.x1 || r.y0 >= r.y1) continue;
        ctx.clearRect(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        ctx.drawImage(this.below!, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        ctx.drawImage(this.pixels!, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
      }
      ctx.restore();
    }
    onMargin?.();
    // The picture is complete; the raster takes the strokes of the parts
    // the workers painted, each part in its clip, as a painting here does.
    for (const part of painted) {
      raster.clip(part);
      for (const { moves, options } of channels) yield* addInSteps(raster, moves, options, this.colour);
    }
    if (painted.length > 0) {
      raster.clip(null);
      raster.takeChanged();
    }
    this.owner = owner;
  }

  // The raster's pixels of `box` (or those an image of a part of it gives)
  // put on the paths' canvas, in bands of rows when `sliced`.
  private *composeBox(
    raster: RasterHandle | ((b: PixelBox) => ImageData), box: PixelBox | null, h: number, sliced: boolean,
  ): Generator<void, void> {
    const pixels = this.pixels!.getContext('2d')!;
    const image = typeof raster === 'function' ? raster : (b: PixelBox) => raster.compose(b);
    let rows = sliced ? FIRST_ROWS : h;
    for (let y = box?.y0 ?? h; box && y < box.y1;) {
      const y1 = Math.min(box.y1, y + rows);
      const t = now();
      pixels.putImageData(image({ x0: box.x0, y0: y, x1: box.x1, y1 }), box.x0, y);
      if (sliced) {
        rows = nextSize(rows, now() - t);
        yield;
      }
      y = y1;
    }
  }

  /**
   * The same paths in the colours of the other theme (`light`), laid onto
   * `ctx`: the strokes' sums stay, only their colours change, so this is the
   * whole painting's picture without rasterising a stroke again. The pixels must be the owner's, and are again once it is
   * done; in steps when `sliced`.
   */
  *recolour(ctx: CanvasRenderingContext2D, light: boolean, sliced: boolean): Generator<void, void> {
    const owner = this.owner;
    this.owner = null;
    this.light = light;
    const raster = this.raster!;
    raster.recolour(this.colour);
    const box = this.box;
    yield* this.composeBox(raster, box, raster.h, sliced);
    if (box) {
      const { x0, y0, x1, y1 } = box;
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(x0, y0, x1 - x0, y1 - y0);
      ctx.drawImage(this.below!, x0, y0, x1 - x0, y1 - y0, x0, y0, x1 - x0, y1 - y0);
      ctx.drawImage(this.pixels!, x0, y0, x1 - x0, y1 - y0, x0, y0, x1 - x0, y1 - y0);
      ctx.restore();
    }
    this.owner = owner;
  }

  /**
   * Moves of the layer's channels replaced: each change takes `before`'s
   * moves away with `beforeOptions` and adds `after`'s with `afterOptions`
   * (their begin and end choosing the moves), then lays the changed pixels
   * onto `ctx`. Returns their box, or null when none changed. The pixels
   * must be the owner's, and are again once it is done; meanwhile they are
   * nobody's (a painting dropped half way leaves the sums of neither
   * picture). In steps when `sliced` or the changed pixels take long; at once
   * otherwise.
   */
  *replace(ctx: CanvasRenderingContext2D, changes: ReplacedMoves[], sliced: boolean): Generator<void, PixelBox | null> {
    const owner = this.owner;
    this.owner = null;
    const raster = this.raster!;
    let stepStart = now();
    for (const c of changes) {
      if (sliced) {
        yield* addInSteps(raster, c.before, c.beforeOptions, this.colour, -1);
        yield* addInSteps(raster, c.after, c.afterOptions, this.colour, 1);
      } else {
        raster.add(c.before, c.beforeOptions, -1, this.colour);
        raster.add(c.after, c.afterOptions, 1, this.colour);
      }
    }
    // The last step of adding in steps ended with a yield.
    if (sliced && changes.length > 0) stepStart = now();
    // The changed pixels only: a long slanted stroke changes a small part of its box.
    const rects = raster.takeChangedRects();
    const pixels = this.pixels!.getContext('2d')!;
    // A step ends once it has taken its time: a change of a few moves may
    // still cover a large part of the layer (one long stroke moved).
    let band = FIRST_BAND_PIXELS;
    for (const { x0, y0, x1, y1 } of rects) {
      for (let y = y0; y < y1;) {
        if (now() - stepStart >= STEP_MS) {
          yield;
          stepStart = now();
        }
        const y2 = Math.min(y1, y + Math.max(1, Math.floor(band / (x1 - x0))));
        const t = now();
        pixels.putImageData(raster.compose({ x0, y0: y, x1, y1: y2 }), x0, y);
        // The next piece about half a step's time, at this piece's pace.
        const px = (x1 - x0) * (y2 - y);
        const ms = now() - t;
        const most = 2 * Math.max(band, px);
        band = ms > 0 ? Math.min(most, Math.max(1024, Math.round((px * STEP_MS) / (2 * ms)))) : most;
        y = y2;
      }
    }
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    for (const { x0, y0, x1, y1 } of rects) {
      ctx.clearRect(x0, y0, x1 - x0, y1 - y0);
      ctx.drawImage(this.below!, x0, y0, x1 - x0, y1 - y0, x0, y0, x1 - x0, y1 - y0);
      ctx.drawImage(this.pixels!, x0, y0, x1 - x0, y1 - y0, x0, y0, x1 - x0, y1 - y0);
    }
    ctx.restore();
    this.owner = owner;
    const changed = rects.reduce<PixelBox | null>(unionBox, null);
    this.box = unionBox(this.box, changed);
    return changed;
  }

  /** Whether a sum ran past what the raster holds: only a whole painting is right then. */
  get overflowed(): boolean {
    return !!this.raster?.overflowed;
  }

  free(): void {
    this.raster?.free();
    this.raster = null;
    this.owner = null;
    this.box = null;
    this.below = null;
    this.pixels = null;
  }
}

// What `ctx` held replaced by the canvas under the paths and the paths'
// pixels, its last row apart: WebKit takes a draw that covers the whole
// canvas another way, and the two draws here took 31 ms, where the same
// pixels in two parts take about 1 ms. (Chromium took a whole painting in
// four parts 30% longer; in two, no longer.)
function layOn(ctx: CanvasRenderingContext2D, below: HTMLCanvasElement, pixels: HTMLCanvasElement, w: number, h: number) {
  const band = Math.max(1, h - 1);
  for (let y = 0; y < h; y += band) {
    const rows = Math.min(band, h - y);
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, y, w, rows);
    ctx.drawImage(below, 0, y, w, rows, 0, y, w, rows);
    ctx.drawImage(pixels, 0, y, w, rows, 0, y, w, rows);
    ctx.restore();
  }
}

// The parts the workers painted, waited for in steps that run nothing
// meanwhile; null when the pool could not take them or failed (they are
// painted here then).
function* partsOf(job: BandJob | null): Generator<PaintStep, BandPart[] | null> {
  if (!job) return null;
  let parts: BandPart[] | null = null;
  let settled = false;
  const waiting = job.done.then((p) => {
    parts = p;
  }, () => {}).finally(() => {
    settled = true;
  });
  while (!settled) yield waiting;
  return parts;
}

// An image of the rows of `box` from the parts' pixels within it (transparent elsewhere).
function joined(box: PixelBox, parts: BandPart[]): (rows: PixelBox) => ImageData {
  const w = box.x1 - box.x0;
  return (r) => {
    const data = new Uint8ClampedArray(w * (r.y1 - r.y0) * 4);
    for (const { box: b, pixels } of parts) {
      const pw = b.x1 - b.x0;
      for (let y = Math.max(r.y0, b.y0); y < Math.min(r.y1, b.y1); y++) {
        const from = (y - b.y0) * pw * 4;
        data.set(pixels.subarray(from, from + pw * 4), ((y - r.y0) * w + b.x0 - box.x0) * 4);
      }
    }
    return new ImageData(data, w, r.y1 - r.y0);
  };
}

/** The parts of a w × h layer around `box` (within it): the rows above and below, then the columns beside it. */
export function around(box: PixelBox, w: number, h: number): PixelBox[] {
  const parts = [
    { x0: 0, y0: 0, x1: w, y1: box.y0 },
    { x0: 0, y0: box.y1, x1: w, y1: h },
    { x0: 0, y0: box.y0, x1: box.x0, y1: box.y1 },
    { x0: box.x1, y0: box.y0, x1: w, y1: box.y1 },
  ];
  return parts.filter((p) => p.x1 > p.x0 && p.y1 > p.y0);
}
