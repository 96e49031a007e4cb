// The path layer: the tool paths, the work-zero marks and the contour chains
// on an off-screen canvas (the drawings have a layer of their own), redrawn
// only when what they show changes. Playback going forward paints just the newly executed moves; an
// edit of a long program repaints only the pixels its moves changed, and a
// new picture of one is painted a slice at a time on a spare canvas while
// the last finished picture stays shown.
import { buildStrokes, MovesHandle, type ChannelSigns, type ViewMove, type ViewTransform } from '../core/view';
import { paintChain } from './overlay';
import { paintZeroMarks, shownOverlays } from './overlayLayer';
import { paintAtOnce, paintStrokes, unionBox, type Box } from './render';
import { covers, layerPad, layerShift, layerSurface, newSurface, sameKey, type Layer, type NewSurface, type Surface } from './layer';
import { PathPixels, type ReplacedMoves } from './pathPixels';
import { pacedMessageClock, startPaintJob, whenIdle, type PaintJob, type PaintJobClock, type PaintStep } from './paintJob';
import { sharedBandPool, type BandPool } from './bandPool';
import type { MoveHandles } from './moveHandles';
import {
  diffShownIn, hiddenChannels, hiddenFor, isLong, moves2Of, NO_CHAIN, signLeaves, signs1, signs2, type ToolpathCanvasProps,
} from './viewProps';

// Indexes of the view scale and the theme in the layer's key.
export const SCALE_KEY = 0;
const LIGHT_KEY = 1;
// Indexes of the two channels' move lists in the layer's key.
export const MOVES_KEY = [2, 3];
// An edit of a long program repaints only the pixels its moves changed,
// unless more moves than this changed, when painting the layer whole costs
// about as much; up to the second number at once, in the frame.
export const MAX_REGION_MOVES = 20000;
const REGION_AT_ONCE_MOVES = 1000;
// While the wheel turns, the layer is stretched instead of repainted; it is
// repainted this long after the last wheel step.
export const ZOOM_SETTLE_MS = 150;
// The most work of a slice of a whole new picture (its first slices are
// shorter). The last picture stays still meanwhile, so slices of a few
// milliseconds only handed most of the time to waiting for frames; this
// stays well within the 50 ms a task may take, and input still comes in
// between.
export const WHOLE_SLICE_MS = 24;

// Whether the layer painted at steps `from` becomes the one at `steps` by
// painting the moves executed since: playback going forward only turns those
// from their pending look into the executed one. Going back, or leaving
// step 0 (pending moves fade), needs a new layer.
const forwardFrom = (from: [number, number], steps: [number, number], viewMode: string | undefined) =>
  steps.every((s, i) => s >= from[i] && (viewMode === 'step' || from[i] > 0 || s === from[i]));

/** What the layer asks of the view that owns it. */
export interface PathLayerHost {
  handles: MoveHandles;
  markDirty(): void;
  /** Frees the move lists nothing shows any more. */
  pruneToShown(): void;
  /** Whether the wheel turned within the settling time. */
  settling(): boolean;
}

/** Where the layer's paint jobs run and its canvases come from. */
export interface PathLayerSeams {
  surface?: NewSurface;
  sliceClock?: PaintJobClock;
  regionClock?: PaintJobClock;
  idle?: (fn: () => void) => () => void;
  /** The workers that paint a whole new picture in bands (none: on the page's thread). */
  bands?: () => BandPool | null;
}

/** One frame's view of the canvas. */
export interface ViewFrame {
  view: ViewTransform;
  w: number;
  h: number;
  light: boolean;
}

// `steps` with its first step taken at once: a whole new picture's first
// step hands the part in view to the workers, who start on it in this frame
// rather than a frame or two later, when the job's first slice comes. What
// that step throws comes out of the first `next`, as from a slice.
function startedNow(steps: Generator<PaintStep, void>): Iterator<PaintStep, void> {
  let first: (() => IteratorResult<PaintStep, void>) | null;
  try {
    const r = steps.next();
    first = () => r;
  } catch (e) {
    first = () => {
      throw e;
    };
  }
  return {
    next: () => {
      const f = first;
      first = null;
      return f ? f() : steps.next();
    },
    return: (v) => steps.return(v),
  };
}

export class PathLayer {
  /** The last complete picture. */
  layer: Layer | null = null;
  // The next layer while it is painted a slice at a time, or (with `region`
  // set) an edit's change of the shown one.
  job: { layer: Layer; run: PaintJob; region?: boolean } | null = null;
  // A canvas of the layer's size for the next picture in progress (the layer
  // before the last one, or made ahead in idle time): a canvas's first
  // painting allocates its pixels, one long task on a big canvas.
  private spare: Surface | null = null;
  // The tool paths' pixels of the layer (its `owner`).
  private paths: PathPixels;
  // The idle task that makes `spare` ready.
  private ahead: (() => void) | null = null;
  // The layer pixels a finished region job laid on, not yet repainted on the view.
  private laidOn: Box | null = null;
  // The whole layer changed (its paths recoloured), not yet repainted on the view.
  private laidAll = false;
  /** What the last `frame` changed on the layer: nothing, a box of the visible canvas, or everything. */
  change: Box | 'all' | null = null;
  // What the last layer painted in slices showed when a step of it failed:
  // not painted again in slices.
  private failed: unknown[] | null = null;
  // The layer the last frame got, and that frame.
  private handed: Layer | null = null;
  private handedFrame: ViewFrame | null = null;
  private settle: ReturnType<typeof setTimeout> | 0 = 0;
  private surface: NewSurface;
  private sliceClock: PaintJobClock;
  private regionClock: PaintJobClock;
  private idle: (fn: () => void) => () => void;

  constructor(private host: PathLayerHost, seams: PathLayerSeams = {}) {
    this.surface = seams.surface ?? newSurface;
    this.sliceClock = seams.sliceClock ?? pacedMessageClock;
    this.regionClock = seams.regionClock ?? pacedMessageClock;
    this.idle = seams.idle ?? whenIdle;
    this.paths = new PathPixels(seams.bands ?? sharedBandPool);
  }

  // What the layer shows. The canvas size is not part of it: a layer still
  // covers the view after a resize within its margin (a panel below the view
  // that changes height while playing must not cost a full repaint).
  key(p: ToolpathCanvasProps, scale: number, light: boolean): unknown[] {
    return [
      scale, light, p.moves, moves2Of(p), p.hiddenTools, p.hiddenTypes, p.hiddenChannels, p.viewMode, ...signLeaves(p),
      p.highlightedLines, p.optimizeDiff, p.isOptimizeMode, p.showDiffHighlight, shownOverlays(p).length > 0, p.camChain,
      p.camStockChain,
    ];
  }

  /** The move lists the shown layer holds pixels of. */
  shownMoves(): ViewMove[][] {
    return this.layer ? (MOVES_KEY.map((i) => this.layer!.key[i]) as ViewMove[][]) : [];
  }

  // What the layer holds under the tool paths: the work-zero marks (the
  // overlay layer's while a drawing is shown: they lie under it) and the
  // contour chains.
  private paintBelowPaths(ctx: CanvasRenderingContext2D, p: ToolpathCanvasProps, view: ViewTransform, w: number, h: number) {
    if (shownOverlays(p).length === 0) paintZeroMarks(ctx, p, view, w, h);
    paintChain(ctx, p.camChain ?? NO_CHAIN, '#facc15', view);
    paintChain(ctx, p.camStockChain ?? NO_CHAIN, '#f472b6', view);
  }

  // The options the strokes of a channel are built with.
  private strokeOptions(p: ToolpathCanvasProps, ch: 1 | 2, view: ViewTransform, w: number, h: number) {
    const hidden = hiddenFor(p);
    return {
      channel: ch, signs: ch === 1 ? signs1(p) : signs2(p), view, w, h, step: ch === 1 ? p.currentStep : (p.step2 ?? 0),
      stepView: p.viewMode === 'step', hiddenTools: [...hidden.tools], hiddenTypes: [...hidden.types],
      highlightedLines: p.highlightedLines ?? [], widenLast: false,
    };
  }

  // The strokes of the layer's channels: the options of each and its moves.
  private channels(p: ToolpathCanvasProps, view: ViewTransform, w: number, h: number) {
    const hc = hiddenChannels(p);
    return ([1, 2] as const)
      .filter((ch) => !hc.has(ch) && (ch === 1 ? p.moves : moves2Of(p)).length > 0)
      .map((ch) => ({ moves: this.host.handles.of(ch === 1 ? p.moves : moves2Of(p)), options: this.strokeOptions(p, ch, view, w, h) }));
  }

  // The layer's picture on `ctx` (cleared), in steps when `sliced`; the tool
  // paths' pixels are `owner`'s once it is done.
  private *paint(
    ctx: CanvasRenderingContext2D, p: ToolpathCanvasProps, view: ViewTransform, w: number, h: number, light: boolean, owner: Layer,
    sliced = false, first?: Box, onFirst?: () => void, onMargin?: () => void,
  ): Generator<PaintStep, void> {
    yield* this.paths.paintWhole(
      ctx, w, h, this.channels(p, view, w, h), light, (c) => this.paintBelowPaths(c, p, view, w, h), owner, sliced, first, onFirst,
      onMargin,
    );
    const diff = p.optimizeDiff;
    if (p.isOptimizeMode && diff && (p.showDiffHighlight ?? true)) {
      const groups: [ViewMove[], ChannelSigns, string][] = [
        [diff.original.filter((e) => e.status === 'removed').map((e) => e.move), signs1(p), '#ff3333'],
        [diff.optimized.filter((e) => e.status === 'changed').map((e) => e.move), signs2(p), '#FFD700'],
        [diff.optimized.filter((e) => e.status === 'added').map((e) => e.move), signs2(p), '#22ff88'],
      ];
      for (const [moves, signs, color] of groups) {
        if (moves.length === 0) continue;
        const handle = new MovesHandle(moves);
        try {
          paintStrokes(ctx, buildStrokes(handle, { channel: 1, signs, view, w, h, step: 0 }), light, { color, width: 3 });
        } finally {
          handle.free();
        }
      }
      // The difference lies over the paths: an edit's pixels would hide it.
      this.paths.owner = null;
    }
  }

  /** Calls off the picture in progress; its canvas becomes the spare. */
  dropJob() {
    const job = this.job;
    if (!job) return;
    job.run.cancel();
    this.job = null;
    // An edit's change is made in its last step, at once: nothing to undo.
    if (!job.region && job.layer.canvas !== this.layer?.canvas) this.spare = { canvas: job.layer.canvas, ctx: job.layer.ctx };
  }

  /** Drops a picture in progress of other moves than `p`'s: it would need their handles again. */
  dropJobOfOtherMoves(p: ToolpathCanvasProps) {
    const job = this.job;
    if (job && (job.layer.key[2] !== p.moves || job.layer.key[3] !== moves2Of(p))) this.dropJob();
  }

  /**
   * The shown layer `old` made to show new moves of the same key otherwise
   * by taking the changed moves' strokes away from the layer's raster,
   * adding the new ones and laying the pixels they cover onto the layer. A
   * small change is made at once, in this frame; the rest of a larger one by
   * a paint job, so the frame of the edit does not wait for it (the last
   * picture stays until it is done). False when only a whole repaint gives
   * the right picture.
   */
  repaintChanged(old: Layer, p: ToolpathCanvasProps, key: unknown[], steps: [number, number]): boolean {
    const { handles } = this.host;
    if (this.paths.owner !== old || this.paths.overflowed) return false;
    if (!MOVES_KEY.some((i) => old.key[i] !== key[i])) return false;
    if (!sameKey(old.key, key.map((v, i) => (MOVES_KEY.includes(i) ? old.key[i] : v)))) return false;
    if (old.steps[0] !== steps[0] || old.steps[1] !== steps[1]) return false;
    const W = old.canvas.width;
    const H = old.canvas.height;
    const layerView = { scale: old.view.scale, tx: old.view.tx + old.pad, ty: old.view.ty + old.pad };
    const hc = hiddenChannels(p);
    const changes: ReplacedMoves[] = [];
    let count = 0;
    for (const ch of [1, 2] as const) {
      const before = old.key[MOVES_KEY[ch - 1]] as ViewMove[];
      const after = ch === 1 ? p.moves : moves2Of(p);
      if (before === after || hc.has(ch)) continue;
      // The work-zero mark comes and goes with a channel's moves.
      if (before.length === 0 || after.length === 0) return false;
      const held = handles.held(before);
      if (!held) return false;
      const now = handles.of(after);
      const c = handles.changeOf(held, now);
      const o = this.strokeOptions(p, ch, layerView, W, H);
      // Moves after the change look otherwise when their lines or indexes
      // decide it: highlighted lines, or executed moves from the change on.
      if (c.lineShift !== 0 && (p.highlightedLines?.size ?? 0) > 0) return false;
      if (o.step > 0 && c.begin < o.step) return false;
      count += c.oldEnd - c.begin + c.newEnd - c.begin;
      if (count > MAX_REGION_MOVES) return false;
      changes.push({
        before: held, beforeOptions: { ...o, begin: c.begin, end: c.oldEnd },
        after: now, afterOptions: { ...o, begin: c.begin, end: c.newEnd },
      });
    }
    const done = (box: Box | null) => {
      if (box) this.laidOn = unionBox(this.laidOn, box);
      old.key = key;
      this.host.pruneToShown();
      this.host.markDirty();
    };
    const replacing = this.paths.replace(old.ctx, changes, count > REGION_AT_ONCE_MOVES);
    const first = replacing.next();
    if (first.done) {
      done(first.value);
      return true;
    }
    let box: Box | null = null;
    const job: NonNullable<PathLayer['job']> = { layer: { ...old, key }, region: true, run: null as unknown as PaintJob };
    job.run = startPaintJob((function* () {
      box = yield* replacing;
    })(), () => {
      this.job = null;
      done(box);
    }, {
      clock: this.regionClock,
      // The pixels are nobody's now: the next frame paints the layer whole.
      onError: (e) => {
        this.job = null;
        console.error(e);
        this.host.markDirty();
      },
    });
    this.job = job;
    return true;
  }

  /**
   * The shown layer `old` in the colours of another theme, when nothing else
   * it shows changed: its paths' raster keeps the strokes, so they are only
   * composed again in the new colours (rasterising them again took most of a
   * whole new picture's time). A long program's is made by a paint job, the
   * last picture staying until it is done; false when only a whole repaint
   * gives the right picture.
   */
  private recolourShown(old: Layer, key: unknown[], light: boolean, steps: [number, number], sliced: boolean): boolean {
    if (this.job || this.paths.owner !== old || this.paths.overflowed) return false;
    if (old.key[LIGHT_KEY] === key[LIGHT_KEY] || !sameKey(old.key, key, LIGHT_KEY)) return false;
    if (old.steps[0] !== steps[0] || old.steps[1] !== steps[1]) return false;
    // Every path changed colour: the next frame is painted whole.
    const done = () => {
      this.laidAll = true;
      old.key = key;
      this.host.markDirty();
    };
    const recolouring = this.paths.recolour(old.ctx, light, sliced);
    if (!sliced) {
      paintAtOnce(recolouring);
      done();
      return true;
    }
    const job: NonNullable<PathLayer['job']> = { layer: { ...old, key }, region: true, run: null as unknown as PaintJob };
    job.run = startPaintJob(recolouring, () => {
      this.job = null;
      done();
    }, {
      clock: this.regionClock,
      // The pixels are nobody's now: the next frame paints the layer whole.
      onError: (e) => {
        this.job = null;
        console.error(e);
        this.host.markDirty();
      },
    });
    this.job = job;
    return true;
  }

  /**
   * A canvas of the layer's size as the spare, made and painted once in idle
   * time after a layer is shown, so a new picture finds its pixels allocated.
   */
  prepareAhead() {
    const fits = (c: HTMLCanvasElement | null | undefined, l: Layer) => !!c && c.width === l.canvas.width && c.height === l.canvas.height;
    const ready = (l: Layer) => fits(this.spare?.canvas, l);
    if (!this.layer || this.job || this.ahead || ready(this.layer)) return;
    this.ahead = this.idle(() => {
      this.ahead = null;
      const l = this.layer;
      if (!l || this.job || ready(l)) return;
      const W = l.canvas.width;
      const H = l.canvas.height;
      const spare = this.spare ?? this.surface();
      if (!fits(spare.canvas, l)) {
        spare.canvas.width = W;
        spare.canvas.height = H;
      }
      spare.ctx.clearRect(0, 0, 1, 1);
      this.spare = spare;
    });
  }

  // Paints `layer` a slice at a time; it replaces the shown layer once the
  // part the view shows is complete (`show`, called by the steps), or when done.
  private startJob(layer: Layer, steps: (show: () => void, laidMargin: () => void) => Generator<PaintStep, void>) {
    const { canvas, ctx } = layer;
    const show = () => {
      if (this.layer === layer) return;
      if (this.layer && this.layer.canvas !== canvas) this.spare = { canvas: this.layer.canvas, ctx: this.layer.ctx };
      this.layer = layer;
      this.host.markDirty();
    };
    // The margin laid on before the job is done (its raster still taking
    // the strokes the workers painted): a frame that showed some of it is
    // drawn again whole.
    const laidMargin = () => {
      if (this.layer === layer && this.showedMargin(layer)) {
        this.laidAll = true;
        this.host.markDirty();
      }
    };
    this.job = {
      layer,
      run: startPaintJob(startedNow(steps(show, laidMargin)), () => {
        this.job = null;
        // Shown before its margin was done, and a frame showed some of the
        // margin: drawn again whole.
        if (this.showedMargin(layer)) this.laidAll = true;
        show();
        this.host.markDirty();
      }, {
        clock: this.sliceClock,
        growToMs: WHOLE_SLICE_MS,
        // Reading a pixel makes a canvas do the drawing it has been handed
        // inside this slice rather than all at once when it is first shown.
        flush: () => {
          ctx.getImageData(0, 0, 1, 1);
        },
        // The last picture stays; the same one is not tried again until
        // something it shows changes.
        onError: (e) => {
          this.job = null;
          // A layer shown already stays (its margin unfinished).
          if (this.layer !== layer) this.spare = { canvas, ctx };
          this.failed = layer.key;
          console.error(e);
          this.host.markDirty();
        },
      }),
    };
  }

  /**
   * The tool paths and what lies with them for this frame; sets `change`.
   * Null while the first picture of a long program is being painted.
   * `editPending`: an edit's own task is about to make the change.
   */
  frame(p: ToolpathCanvasProps, f: ViewFrame, editPending: boolean): Layer | null {
    this.handed = this.layerFor(p, f, editPending);
    this.handedFrame = f;
    return this.handed;
  }

  // Whether the last frame showed more of `layer` than the part painted
  // first: the canvas's centre part of the view's size.
  private showedMargin(layer: Layer): boolean {
    const f = this.handedFrame;
    if (this.handed !== layer || !f) return false;
    if (f.view.scale !== layer.view.scale) return true;
    const d = layerShift(layer, f.view);
    const w = layer.canvas.width - 2 * layer.pad;
    const h = layer.canvas.height - 2 * layer.pad;
    return -d.x < layer.pad || -d.y < layer.pad || -d.x + f.w > layer.pad + w || -d.y + f.h > layer.pad + h;
  }

  private layerFor(p: ToolpathCanvasProps, f: ViewFrame, editPending: boolean): Layer | null {
    const { w, h, view } = f;
    const diffShown = diffShownIn(p);
    const key = this.key(p, view.scale, f.light);
    const steps: [number, number] = [p.currentStep, p.step2 ?? 0];
    const old = this.layer;
    // A region laid on since the last frame.
    const laid = this.laidOn;
    this.laidOn = null;
    if (laid && old) {
      const d = layerShift(old, view);
      this.change = { x0: laid.x0 + d.x, y0: laid.y0 + d.y, x1: laid.x1 + d.x, y1: laid.y1 + d.y };
    } else this.change = null;
    if (this.laidAll) {
      this.laidAll = false;
      if (old) this.change = 'all';
    }
    // A picture in progress is kept only while it would be the right one,
    // its playback steps included (it catches up with steps forward).
    const job = this.job;
    const jobSteps = job?.layer.steps;
    if (job && !(sameKey(job.layer.key, key) && job.layer.view.scale === view.scale && covers(job.layer, view, w, h)
      && jobSteps && forwardFrom(jobSteps, steps, p.viewMode))) {
      this.dropJob();
    }
    const long = isLong(p);
    if (old && this.host.settling() && sameKey(old.key, key, SCALE_KEY)) {
      if (!this.settle) {
        this.settle = setTimeout(() => {
          this.settle = 0;
          this.host.markDirty();
        }, ZOOM_SETTLE_MS);
      }
      // A long program's new picture is painted a slice at a time meanwhile,
      // behind the stretched one (the next wheel step drops it): waiting for
      // the wheel to settle first only added that wait to it.
      if (!long || diffShown) return old;
    }
    if (old && sameKey(old.key, key) && covers(old, view, w, h)) {
      if (old.steps[0] === steps[0] && old.steps[1] === steps[1]) return old;
      // Playback moving forward: paint just the newly executed moves.
      if (forwardFrom(old.steps, steps, p.viewMode) && !diffShown && this.paths.owner === old && !this.paths.overflowed) {
        const layerView = { scale: old.view.scale, tx: old.view.tx + old.pad, ty: old.view.ty + old.pad };
        const changes = this.channels(p, layerView, old.canvas.width, old.canvas.height).map(({ moves, options }) => {
          const from = old.steps[options.channel - 1];
          const range = { begin: from, end: options.step };
          return { before: moves, beforeOptions: { ...options, ...range, step: from }, after: moves, afterOptions: { ...options, ...range } };
        }).filter((c) => c.afterOptions.end > c.afterOptions.begin);
        const box = paintAtOnce(this.paths.replace(old.ctx, changes, false));
        old.steps = steps;
        if (box) {
          // Whole pixels: a clip through a pixel would blend the old picture into the new there.
          const d = layerShift(old, view);
          this.change = unionBox(this.change as Box | null, {
            x0: Math.floor(box.x0) + d.x, y0: Math.floor(box.y0) + d.y, x1: Math.ceil(box.x1) + d.x, y1: Math.ceil(box.y1) + d.y,
          });
        }
        return old;
      }
    }
    // Another theme: the same paths in its colours.
    if (old && !diffShown && covers(old, view, w, h) && old.view.scale === view.scale && this.recolourShown(old, key, f.light, steps, long)) {
      if (!this.job && this.laidAll) {
        this.laidAll = false;
        this.change = 'all';
      }
      return old;
    }
    const pad = layerPad(w, h);
    const shifted = { scale: view.scale, tx: view.tx + pad, ty: view.ty + pad };
    const editable = long && !diffShown && !this.job && old && covers(old, view, w, h) && old.view.scale === view.scale;
    // The edit's own task makes the change; this frame keeps the last picture.
    if (editable && editPending) return old;
    // An edit of a long program: only what its moves changed.
    if (editable && this.repaintChanged(old, p, key, steps)) {
      // Made at once: shown in this frame.
      const laid = (this.job ? null : this.laidOn) as Box | null;
      if (laid) {
        this.laidOn = null;
        const d = layerShift(old, view);
        this.change = unionBox(this.change as Box | null, { x0: laid.x0 + d.x, y0: laid.y0 + d.y, x1: laid.x1 + d.x, y1: laid.y1 + d.y });
      }
      return old;
    }
    // A new picture of a long program is painted on a canvas of its own a
    // slice at a time; the last finished one stays drawn until it is done.
    if (!diffShown && long) {
      if (this.job || (this.failed && sameKey(this.failed, key))) return old;
      const { canvas, ctx } = this.spare ?? this.surface();
      this.spare = null;
      // The painting replaces every pixel: a canvas of the right size is not
      // sized again, which would clear it (twice, once a side), about a
      // frame's time in WebKit.
      if (canvas.width !== w + 2 * pad) canvas.width = w + 2 * pad;
      if (canvas.height !== h + 2 * pad) canvas.height = h + 2 * pad;
      const layer: Layer = { canvas, ctx, key, view: { ...view }, pad, steps };
      // The part the view shows first, the margin (for panning) after.
      const first = { x0: pad, y0: pad, x1: pad + w, y1: pad + h };
      this.startJob(layer, (show, laidMargin) =>
        this.paint(ctx, p, shifted, canvas.width, canvas.height, f.light, layer, true, first, show, laidMargin));
      return old;
    }
    this.dropJob();
    const { canvas, ctx } = layerSurface(old, false, this.surface);
    canvas.width = w + 2 * pad;
    canvas.height = h + 2 * pad;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    const layer: Layer = { canvas, ctx, key, view: { ...view }, pad, steps };
    paintAtOnce(this.paint(ctx, p, shifted, canvas.width, canvas.height, f.light, layer));
    this.layer = layer;
    this.change = 'all';
    return this.layer;
  }

  /** Frees what the layer holds in the core, and its timers. */
  free() {
    if (this.settle) clearTimeout(this.settle);
    this.settle = 0;
    this.ahead?.();
    this.ahead = null;
    this.paths.free();
  }
}
