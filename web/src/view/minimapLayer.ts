// The minimap's picture: K1's moves rasterised by the core (a long program's
// strokes all cross its small box) and put on a small canvas. An edit
// replaces only the changed moves in its raster; a long program's new
// minimap is painted a slice at a time while the last one stays shown, its
// later moves by the view's band workers where they hold the list: each
// paints its range into a raster of its own, and their sums added to the
// page's give the raster that took every move (integer sums add in any order).
import {
  minimapTransform, RasterHandle, MINIMAP_H, MINIMAP_W, type MovesHandle, type RasterStyle, type StrokeOptions, type ViewMove,
} from '../core/view';
import { batchColor } from './palettes';
import { paintAtOnce } from './render';
import { sameKey } from './layer';
import { addInSteps } from './pathPixels';
import { FRAME_WAIT_MS, messageClock, startPaintJob, type PaintJob, type PaintJobClock, type PaintStep } from './paintJob';
import { sharedBandPool, type BandPool, type SumsJob } from './bandPool';
import { MAX_REGION_MOVES, type PathLayerHost } from './pathLayer';
import { hiddenFor, minimapBounds, PROGRESSIVE_MOVES, signLeaves, signs1, type ToolpathCanvasProps } from './viewProps';

const minimapColour = (s: RasterStyle) => batchColor(s, false);
const newCanvas = () => document.createElement('canvas');

// The slices of a minimap painted in slices, each right after a frame:
// what is left of a frame once WebKit has rendered it (4-8 ms), so that
// typing on meanwhile still gets every frame. Slices of two frames' time
// saved a frame's wait each but held the page's frames off for 30 ms.
const SLICE_MS = 12;

// The page's share of a minimap painted with the workers against one
// worker's. WebKit's workers ran the minimap's strokes at about half the
// page's speed (44,000 moves in 20-50 ms against the page's 10 for 22,000),
// but each slice of the page after its first waits for a frame: with four
// workers the page's ninth of a long program fits its first slice, and the
// workers' ranges still end last.
const PAGE_SHARE = 0.5;

// The clock of one minimap painted in slices: its first slice in a task of
// its own at once (the frame pacing took the last frame as long past when
// nothing had asked for a while, and the first slice waited for the next
// frame), each later one right after the next frame. Paced only once a
// frame was due, slices ran back to back across the frame's time, so
// each second one waited for the frame, most of a frame's time in WebKit.
// `soon` has the next slice go in a task of its own at once too.
const minimapClock = (): PaintJobClock & { soon(): void } => {
  let first = true;
  return {
    soon: () => {
      first = true;
    },
    now: messageClock.now,
    later: (fn) => {
      if (first || typeof requestAnimationFrame !== 'function') {
        first = false;
        return messageClock.later(fn);
      }
      let stop: (() => void) | null = null;
      const go = () => {
        if (stop) return;
        cancelAnimationFrame(frame);
        clearTimeout(timer);
        // After the frame's rendering, not inside its callbacks.
        stop = messageClock.later(fn);
      };
      const frame = requestAnimationFrame(go);
      // A hidden page has no frames.
      const timer = setTimeout(go, FRAME_WAIT_MS);
      return () => {
        if (!stop) {
          stop = () => {};
          cancelAnimationFrame(frame);
          clearTimeout(timer);
        }
        stop();
      };
    },
  };
};

// The workers' part of a minimap painted in slices: the sums of their
// ranges, which start at `pageEnd`.
interface Shared {
  job: SumsJob;
  pageEnd: number;
}

export class MinimapLayer {
  // The minimap shown and the raster of its strokes.
  private mini: { canvas: HTMLCanvasElement; key: unknown[]; raster: RasterHandle | null } | null = null;
  // The canvas of the minimap shown before the current one, for the next.
  private spare: HTMLCanvasElement | null = null;
  // The next minimap of a long program while it is painted a slice at a time.
  job: { canvas: HTMLCanvasElement; key: unknown[]; run: PaintJob; raster: RasterHandle } | null = null;
  // What the last minimap painted in slices showed when a step of it failed.
  private failed: unknown[] | null = null;
  /** Whether the last `frame` gave a new picture. */
  changed = false;
  // A minimap painted in slices, or changed by an edit's own task, is done and not yet drawn.
  private fresh = false;

  constructor(
    private host: Omit<PathLayerHost, 'settling'>,
    private seams: { canvas?: () => HTMLCanvasElement; clock?: PaintJobClock; bands?: () => BandPool | null } = {},
  ) {}

  private canvas() {
    return (this.seams.canvas ?? newCanvas)();
  }

  // What the minimap shows; the box by value: each new result brings a new one, mostly the same.
  key(p: ToolpathCanvasProps): unknown[] {
    const b = p.bounds;
    return [
      p.moves, b?.minX, b?.maxX, b?.minZ, b?.maxZ, p.hiddenTools, p.hiddenTypes, ...signLeaves(p).slice(0, 2), p.viewMode,
      p.viewMode === 'step' ? p.currentStep : 0,
    ];
  }

  /** The move lists the shown minimap holds pixels of. */
  shownMoves(): ViewMove[][] {
    return this.mini ? [this.mini.key[0] as ViewMove[]] : [];
  }

  /** Whether a minimap is shown that `p` would change. */
  due(p: ToolpathCanvasProps): boolean {
    return !this.job && !!this.mini && !sameKey(this.mini.key, this.key(p));
  }

  // The options of the minimap's strokes.
  private options(p: ToolpathCanvasProps) {
    const hidden = hiddenFor(p);
    return {
      // Box-local: a 148 × 88 canvas puts the minimap's box at (0, 0).
      channel: 1, signs: signs1(p), view: minimapTransform(minimapBounds(p)), w: 148, h: 88, step: p.currentStep,
      stepView: p.viewMode === 'step', hiddenTools: [...hidden.tools], hiddenTypes: [...hidden.types], minimap: true,
    } as const;
  }

  // The minimap's picture into `raster` (cleared) and onto `ctx`; in steps when `sliced`.
  // `shared`: the moves the workers paint (shareOut), `soon` has the job's
  // next slice go at once (minimapClock's).
  private *paint(
    ctx: CanvasRenderingContext2D, p: ToolpathCanvasProps, raster: RasterHandle, sliced = false,
    shared: Shared | null = null, soon?: () => void,
  ): Generator<PaintStep, void> {
    ctx.clearRect(0, 0, MINIMAP_W, MINIMAP_H);
    raster.clear();
    const handle = this.host.handles.of(p.moves);
    if (!handle) return;
    const o = this.options(p);
    // The pixels are composed in the step of the last strokes: a step of
    // their own, well under a millisecond, cost a slice and its frame's wait.
    if (sliced) yield* this.addShared(raster, handle, o, shared, soon);
    else raster.add(handle, o, 1, minimapColour);
    raster.takeChanged();
    ctx.putImageData(raster.compose({ x0: 0, y0: 0, x1: MINIMAP_W, y1: MINIMAP_H }), 0, 0);
  }

  private bands(): BandPool | null {
    return (this.seams.bands ?? sharedBandPool)();
  }

  // The moves from `pageEnd` on handed to the workers that hold `p`'s list
  // in even ranges, at once: they start while the page's first slice waits
  // for its task. Null where none holds it.
  private shareOut(p: ToolpathCanvasProps): Shared | null {
    const pool = this.bands();
    const handle = this.host.handles.of(p.moves);
    const n = handle && pool ? pool.holding(handle) : 0;
    if (!n) return null;
    const total = handle!.count;
    const pageEnd = Math.round((total * PAGE_SHARE) / (PAGE_SHARE + n));
    const ranges = Array.from({ length: n }, (_, i) => ({
      begin: pageEnd + Math.round(((total - pageEnd) * i) / n), end: pageEnd + Math.round(((total - pageEnd) * (i + 1)) / n),
    }));
    const job = pool!.minimapSums(handle!, this.options(p), ranges);
    return job && { job, pageEnd };
  }

  // The strokes of every move added to `raster` in steps: the moves before
  // `shared.pageEnd` on the page, and the sums of the workers' ranges added
  // in the moves' order (the raster's styles so come in the order one raster
  // would see them). The last step is that of the last strokes, as
  // addInSteps's with `last` false. Without workers, or where they do not
  // hold the list as the page does, or fail, the page adds the rest.
  private *addShared(
    raster: RasterHandle, handle: MovesHandle, o: StrokeOptions, shared: Shared | null, soon?: () => void,
  ): Generator<PaintStep, void> {
    if (!shared) {
      yield* addInSteps(raster, handle, o, minimapColour, 1, false);
      return;
    }
    const { job, pageEnd } = shared;
    let sums: (ArrayBuffer | null)[] | null = null;
    let settled = false;
    try {
      yield* addInSteps(raster, handle, { ...o, end: pageEnd }, minimapColour, 1, true);
      // The sums added and composed as soon as they come, not after the next
      // frame: the frame after that shows them, where waiting for a frame
      // first cost one more.
      soon?.();
      yield job.done.then((r) => (sums = r), () => {}).finally(() => (settled = true));
    } finally {
      if (!settled) job.cancel();
    }
    const got = sums as (ArrayBuffer | null)[] | null;
    if (got && got.every((b) => b !== null)) {
      for (const b of got) raster.addSums(b!, minimapColour);
    } else {
      yield* addInSteps(raster, handle, { ...o, begin: pageEnd }, minimapColour, 1, false);
    }
  }

  /**
   * The minimap of new moves of the same key otherwise, by taking the changed
   * moves away from its raster and adding the new ones. False when only a
   * whole painting gives the right picture.
   */
  replaceChanged(p: ToolpathCanvasProps, key: unknown[] = this.key(p)): boolean {
    const { handles } = this.host;
    const old = this.mini;
    if (!old?.raster || old.key[0] === key[0] || !sameKey(old.key, key, 0)) return false;
    const before = old.key[0] as ViewMove[];
    const held = handles.held(before);
    if (!held || p.moves.length === 0) return false;
    const now = handles.of(p.moves);
    const c = handles.changeOf(held, now);
    const o = this.options(p);
    if (o.stepView && c.begin < o.step) return false;
    if (c.oldEnd - c.begin + c.newEnd - c.begin > MAX_REGION_MOVES) return false;
    if (now) this.bands()?.follow(held, now, c);
    old.raster.add(held, { ...o, begin: c.begin, end: c.oldEnd }, -1, minimapColour);
    old.raster.add(now, { ...o, begin: c.begin, end: c.newEnd }, 1, minimapColour);
    if (old.raster.takeChanged()) {
      old.canvas.getContext('2d')!.putImageData(old.raster.compose({ x0: 0, y0: 0, x1: MINIMAP_W, y1: MINIMAP_H }), 0, 0);
    }
    old.key = key;
    this.host.pruneToShown();
    return true;
  }

  /** An edit's own task changed the minimap ahead of its frame: that frame draws it. */
  markFresh() {
    this.fresh = true;
  }

  /** Calls off the minimap in progress; its canvas becomes the spare. */
  dropJob() {
    const job = this.job;
    if (!job) return;
    job.run.cancel();
    job.raster.free();
    this.spare = job.canvas;
    this.job = null;
  }

  /** Drops a minimap in progress of other moves than `p`'s. */
  dropJobOfOtherMoves(p: ToolpathCanvasProps) {
    if (this.job && this.job.key[0] !== p.moves) this.dropJob();
  }

  /**
   * The minimap's content for this frame; sets `changed`. Null while the
   * first one of a long program is painted.
   */
  frame(p: ToolpathCanvasProps, editPending: boolean): HTMLCanvasElement | null {
    const key = this.key(p);
    this.changed = false;
    if (this.mini && sameKey(this.mini.key, key)) {
      this.changed = this.fresh;
      this.fresh = false;
      return this.mini.canvas;
    }
    const job = this.job;
    if (job && !sameKey(job.key, key)) this.dropJob();
    if (!this.job && this.mini && editPending) return this.mini.canvas;
    if (!this.job && this.replaceChanged(p, key)) {
      this.changed = true;
      return this.mini!.canvas;
    }
    if (p.moves.length >= PROGRESSIVE_MOVES) {
      this.startJob(p, key);
      return this.mini?.canvas ?? null;
    }
    const canvas = this.mini?.canvas ?? this.canvas();
    canvas.width = 140;
    canvas.height = 80;
    const raster = this.mini?.raster ?? new RasterHandle(MINIMAP_W, MINIMAP_H);
    paintAtOnce(this.paint(canvas.getContext('2d')!, p, raster));
    this.mini = { canvas, key, raster };
    this.changed = true;
    return canvas;
  }

  // A long program's new minimap painted in slices, unless one is painted
  // already or the last try of this key failed.
  private startJob(p: ToolpathCanvasProps, key: unknown[]) {
    if (this.job || (this.failed && sameKey(this.failed, key))) return;
    this.followEdit(p);
    // The minimap before the last one's canvas: a new canvas's first
    // drawing took 30 ms in WebKit.
    const canvas = this.spare ?? this.canvas();
    this.spare = null;
    if (canvas.width !== 140) canvas.width = 140;
    if (canvas.height !== 80) canvas.height = 80;
    const ctx = canvas.getContext('2d')!;
    const raster = new RasterHandle(MINIMAP_W, MINIMAP_H);
    const own = this.seams.clock ? null : minimapClock();
    const shared = this.shareOut(p);
    this.job = {
      canvas, key, raster,
      run: startPaintJob(this.paint(ctx, p, raster, true, shared, own?.soon), () => {
        this.job = null;
        this.mini?.raster?.free();
        if (this.mini) this.spare = this.mini.canvas;
        this.mini = { canvas, key, raster };
        this.host.pruneToShown();
        // The frame that draws it repaints the minimap's box.
        this.fresh = true;
        this.host.markDirty();
      }, {
        clock: this.seams.clock ?? own!,
        sliceMs: SLICE_MS,
        onError: (e) => {
          this.job = null;
          raster.free();
          this.spare = canvas;
          this.failed = key;
          console.error(e);
        },
      }),
    };
  }

  // The workers follow the edit from the minimap shown to `p`'s moves, so
  // that they hold the list the new minimap is painted from.
  private followEdit(p: ToolpathCanvasProps) {
    const pool = this.bands();
    const before = this.mini?.key[0] as ViewMove[] | undefined;
    if (!pool || !before || before === p.moves) return;
    const { handles } = this.host;
    const held = handles.held(before);
    const now = handles.of(p.moves);
    if (!held || !now || pool.holding(now) > 0 || pool.holding(held) === 0) return;
    pool.follow(held, now, handles.changeOf(held, now));
  }

  /**
   * Starts the new minimap of a long program at once (an edit's own task,
   * ahead of its frame) when only a whole painting gives it.
   */
  startAhead(p: ToolpathCanvasProps) {
    const key = this.key(p);
    if (p.moves.length < PROGRESSIVE_MOVES || !this.due(p)) return;
    this.startJob(p, key);
  }

  /** Calls off the job and frees the raster held in the core. */
  free() {
    this.dropJob();
    this.mini?.raster?.free();
    this.mini = null;
  }
}
