// The lathe view's state and frame, apart from the component: the view
// transform, the move handles and snap indexes, the grid, overlay, path and
// minimap layers and the frame composer. The component hands it the properties; the
// pointer hook moves the view and places the measuring points.
//
// WebKitGTK's canvas is slow on arcs, dashes and long thin lines, and every
// changed canvas pixel costs it a copy to the window, so the tool paths are
// flattened and rasterised by the core into an off-screen layer, and so are
// the drawing overlays into a layer of their own under it, the background
// and grid painted into another; each is redrawn only when what it shows
// changes, and panning only moves them. A frame in which only the
// playback moved (tool markers, the move in progress, newly executed moves)
// repaints just the boxes round what changed.
import {
  centreLineRow, cuttingFitBoxStored, dxfFitBox, fitBox, gridLabels, minimapCanvasTransform, minimapOrigin, positionOnMove,
  toolMarkerStep, toolMarkerTail, toScreen, workpieceFitBoxStored, zoomLabel, MINIMAP_H, MINIMAP_W,
  type ChannelSigns, type DrawnPoint, type FitBox, type Measurement, type SnapResult, type ViewMove, type ViewTransform,
} from '../core/view';
import { fillPlaceholders, type LangRecord } from '../i18n';
import { isLightRoot, watchRootClass } from '../theme';
import { moveColor } from './palettes';
import type { ViewDxfOverlay } from './overlay';
import {
  canvasBackground, drawSnapMarker, moveSprite, paintBackground, paintBanner, paintCentreLine, paintDiffLegend, paintEmptyHint,
  paintFailureText, paintGridLabels, paintGridLines, paintMinimap, paintPolyline, paintZoomLabel, partialMoveSprite, toolMarkerSprite,
  type Box, type Sprite,
} from './render';
import { reachesInto } from './frameBoxes';
import { covers, drawLayer, newSurface, sameKey } from './layer';
import { addUrgentPainting, afterQueued } from './paintJob';
import { MoveHandles, SnapIndexes } from './moveHandles';
import { MOVES_KEY, PathLayer, ZOOM_SETTLE_MS, type ViewFrame } from './pathLayer';
import { MinimapLayer } from './minimapLayer';
import { GridLayer } from './gridLayer';
import { OverlayLayer } from './overlayLayer';
import { FrameComposer } from './frameComposer';
import {
  diffLegendShown, diffShownIn, finiteBox, finiteView, hiddenChannels, isLong, minimapBounds, moves2Of, NO_BOUNDS, NO_CHAIN, pickMode,
  PROGRESSIVE_MOVES, signLeaves, signs1, signs2, type ToolpathCanvasProps,
} from './viewProps';

export const MEASURE = '#22d3ee';

/** A measuring point, with what it snapped to. */
export interface PlacedPoint extends DrawnPoint {
  snapType?: string;
  entityId?: number;
  channel?: 1 | 2;
}

/** What the pointer has done: read by the frame, written by the pointer hook. */
export interface PointerState {
  hovered: { index: number; channel: 1 | 2 } | null;
  drag: { x: number; y: number; tx: number; ty: number } | null;
  downX: number;
  // The latest pointer position of a measuring or pick mode, queried once per frame.
  pointer: { x: number; y: number } | null;
  points: PlacedPoint[];
  moveSnap: SnapResult | null;
  drawSnap: SnapResult | null;
  raw: DrawnPoint | null;
  measurement: Measurement | null;
}

type Translate = LangRecord['t'];

// Properties that only move the playback along; a frame whose other inputs
// are unchanged repaints only round what moved.
const PLAYBACK_PROPS = new Set(['currentStep', 'step2', 'k1WaitingFor', 'k2WaitingFor', 'toolProgressRef']);
// Properties an edit changes. The frame finds what they changed on the path
// layer (its changed pixels, or a new layer), on the minimap (its box) and
// in the sprites (their signatures), so an edit repaints only that.
const EDIT_PROPS = new Set(['moves', 'moves2', 'bounds']);

const minimapBox = (w: number, h: number): Box => {
  const o = minimapOrigin(w, h);
  return { x0: o.px - 2, y0: o.py - 2, x1: o.px + MINIMAP_W + 2, y1: o.py + MINIMAP_H + 2 };
};
const DIFF_LEGEND_BOX = (w: number): Box => ({ x0: w - 160, y0: 0, x1: w, y1: 64 });
const ZOOM_LABEL_BOX = (w: number): Box => ({ x0: w - 66, y0: 6, x1: w - 6, y1: 30 });

// An edit's change search that took longer leaves the pixels to a task of
// their own.
const QUICK_SEARCH_MS = 2;
// How long the moves must stay unchanged before their snap index is built ahead.
const INDEX_AHEAD_MS = 500;

// Whether any of the values changed.
const changed = (a: unknown[] | null, b: unknown[]) => !a || a.length !== b.length || a.some((v, i) => v !== b[i]);

export class LatheView {
  view: ViewTransform = { scale: 10, tx: 0, ty: 0 };
  w = 900;
  h = 480;
  props: ToolpathCanvasProps;
  readonly input: PointerState = {
    hovered: null, drag: null, downX: 0, pointer: null, points: [], moveSnap: null, drawSnap: null, raw: null, measurement: null,
  };
  readonly handles = new MoveHandles();
  readonly indexes = new SnapIndexes(this.handles);
  /** Run before each display frame (the pointer hook's snap query). */
  beforeFrame: (() => void) | null = null;
  private dirty = true;
  private light = false;
  private blink = false;
  private lastWheel = -Infinity;
  private t: Translate;
  private readonly grid = new GridLayer(newSurface, undefined, () => this.markDirty());
  private readonly overlay = new OverlayLayer(() => this.markDirty());
  private readonly path: PathLayer;
  private readonly mini: MinimapLayer;
  private readonly composer = new FrameComposer();
  // The task that makes an edit's change ahead of its frame.
  private editAhead: (() => void) | null = null;
  // The last frame failed (its error is logged once).
  private paintFailed = false;
  private canvas: HTMLCanvasElement | null = null;
  private raf = 0;
  private stopWatching: (() => void) | null = null;
  private stopUrgent: (() => void) | null = null;
  private blinkTimer: ReturnType<typeof setInterval> | 0 = 0;
  private waiting = false;
  private indexTimer: ReturnType<typeof setTimeout> | 0 = 0;
  private fitted = false;
  // The values each update's work depends on, as of the last update.
  private last: Record<'moves' | 'fit' | 'index', unknown[] | null> = { moves: null, fit: null, index: null };

  constructor(props: ToolpathCanvasProps, t: Translate) {
    this.props = props;
    this.t = t;
    const host = {
      handles: this.handles,
      markDirty: () => this.markDirty(),
      pruneToShown: () => this.pruneToShown(),
      settling: () => this.zoomSettling(),
    };
    this.path = new PathLayer(host);
    this.mini = new MinimapLayer(host);
  }

  markDirty() {
    this.dirty = true;
  }

  /** New properties (any new value repaints; equal ones never get here). */
  update(props: ToolpathCanvasProps, t: Translate) {
    this.props = props;
    this.t = t;
    this.markDirty();
    const movesKey = [props.moves, props.moves2];
    const movesChanged = changed(this.last.moves, movesKey);
    this.last.moves = movesKey;
    // New moves of a long program: their change is made in a task of its own
    // before the frame that shows it.
    if (movesChanged && !this.editAhead && isLong(props)) this.scheduleEditAhead(false);
    // Automatic fit when K1's moves appear, or once they have a box when
    // they first came without one.
    const fitKey = [props.moves, props.bounds];
    if (changed(this.last.fit, fitKey)) {
      this.last.fit = fitKey;
      if (props.moves.length === 0) this.fitted = false;
      else if (!this.fitted) this.fitted = this.applyFit(props.bounds);
    }
    // Blink while a channel waits on a sync code.
    this.setWaiting(props.k1WaitingFor != null || props.k2WaitingFor != null);
    // The move index is built ahead, once the moves have settled: the first
    // build after the page loads runs in the browser's unoptimised wasm tier
    // and takes several times as long as later ones. A long program's index
    // is one long task after every edit, so it waits until measuring needs it.
    const indexKey = [props.moves, props.moves2, ...signLeaves(props)];
    if (changed(this.last.index, indexKey)) {
      this.last.index = indexKey;
      if (this.indexTimer) clearTimeout(this.indexTimer);
      this.indexTimer = 0;
      const count = props.moves.length + moves2Of(props).length;
      if (count > 0 && count < PROGRESSIVE_MOVES) {
        this.indexTimer = setTimeout(() => {
          this.indexTimer = 0;
          try {
            this.indexes.moves(this.props);
          } catch (e) {
            console.error(e);
          }
        }, INDEX_AHEAD_MS);
      }
    }
    // Keep the handles of replaced move lists from piling up in the core; a
    // picture in progress of replaced moves would need their handles again.
    if (movesChanged) {
      this.path.dropJobOfOtherMoves(props);
      this.mini.dropJobOfOtherMoves(props);
      this.pruneToShown();
    }
  }

  private setWaiting(waiting: boolean) {
    if (waiting === this.waiting) return;
    this.waiting = waiting;
    if (this.blinkTimer) {
      clearInterval(this.blinkTimer);
      this.blinkTimer = 0;
      this.blink = false;
      this.markDirty();
    }
    if (waiting) {
      this.blinkTimer = setInterval(() => {
        this.blink = !this.blink;
        this.markDirty();
      }, 400);
    }
  }

  /** A new size of the canvas. */
  resize(w: number, h: number) {
    if (w === this.w && h === this.h) return;
    this.w = w;
    this.h = h;
    this.markDirty();
  }

  /** Starts painting on `canvas` at most once per display frame, and only when something changed. */
  attach(canvas: HTMLCanvasElement) {
    this.canvas = canvas;
    // Theme switches repaint at once.
    this.light = isLightRoot();
    this.markDirty();
    this.stopWatching = watchRootClass((light) => {
      this.light = light;
      this.markDirty();
    });
    // An edit's change being laid on and a minimap being painted are what
    // the user waits for: the page's work for the next edit waits for them.
    this.stopUrgent = addUrgentPainting(() => !!this.path.job?.region || !!this.mini.job);
    const loop = () => {
      this.raf = requestAnimationFrame(loop);
      try {
        if (!this.indexes.sync(this.props)) this.input.drawSnap = null;
        this.beforeFrame?.();
      } catch (e) {
        // A failed index or snap query must not stop the loop either.
        console.error(e);
        return;
      }
      if (!this.dirty) return;
      this.dirty = false;
      try {
        this.paintFrame();
        this.paintFailed = false;
      } catch (e) {
        // A failed frame must not stop the loop, nor leave the last picture
        // or a black canvas: it shows an empty view that says so, and the
        // next change repaints it whole.
        if (!this.paintFailed) console.error(e);
        this.paintFailed = true;
        this.paintFailure(e);
      }
    };
    this.raf = requestAnimationFrame(loop);
  }

  /** Stops painting and releases everything held in the core. */
  destroy() {
    this.stopWatching?.();
    this.stopUrgent?.();
    if (this.blinkTimer) clearInterval(this.blinkTimer);
    if (this.indexTimer) clearTimeout(this.indexTimer);
    this.editAhead?.();
    this.editAhead = null;
    this.path.free();
    this.handles.prune([]);
    this.indexes.free();
    cancelAnimationFrame(this.raf);
    this.path.dropJob();
    this.mini.free();
    this.overlay.free();
    this.grid.free();
    this.canvas = null;
  }

  // ---- the view transform ----
  /** Wheel zoom about a canvas point. */
  zoomed(view: ViewTransform) {
    this.view = view;
    this.lastWheel = performance.now();
    this.markDirty();
  }

  private zoomSettling() {
    return performance.now() - this.lastWheel < ZOOM_SETTLE_MS;
  }

  // False when there is no box to fit, which leaves the view as it was.
  private applyFit(box: FitBox | null): boolean {
    const b = finiteBox(box);
    if (!b) return false;
    const view = fitBox(b, this.w, this.h);
    if (!finiteView(view)) return false;
    this.view = view;
    this.markDirty();
    return true;
  }

  fitToScreen() {
    this.applyFit(this.props.bounds);
  }

  // Over the moves stored in the core, so a click on a long program copies nothing.
  fitToK1() {
    this.applyFit(cuttingFitBoxStored(this.handles.of(this.props.moves), signs1(this.props)));
  }

  fitToK2() {
    this.applyFit(cuttingFitBoxStored(this.handles.of(moves2Of(this.props)), signs2(this.props)));
  }

  fitToWorkpiece() {
    const p = this.props;
    this.applyFit(workpieceFitBoxStored(this.handles.of(p.moves), signs1(p), this.handles.of(moves2Of(p)), signs2(p)));
  }

  fitToDxf(o1: ViewDxfOverlay | null, o2: ViewDxfOverlay | null) {
    if (!o1 && !o2) return;
    this.applyFit(dxfFitBox(o1, o2, finiteBox(this.props.bounds) ?? NO_BOUNDS));
  }

  // The path layer's and the minimap's own moves stay: an edit repaints only
  // what changed from them. A list let go of here lets the core build the
  // next edit's lists in its storage.
  private pruneToShown() {
    const q = this.props;
    this.handles.prune([q.moves, moves2Of(q), ...this.path.shownMoves(), ...this.mini.shownMoves()]);
  }

  // An edit of a long program, made on the path layer and the minimap in a
  // task of its own as soon as the new moves arrive: in the frame, the
  // change's core work and the frame's own painting together were two
  // frames' time. What the frame then finds already done it only lays on.
  // The changes are found first: from the core's record of how it patched
  // the new list, or by a pass over every move of both lists, 3-8 ms in
  // WebKit, which gets the pixels a task of their own (`found` once the
  // changes are known).
  private runEditAhead(found: boolean) {
    this.editAhead = null;
    const p = this.props;
    const old = this.path.layer;
    const { w, h, view } = this;
    if (!old || this.path.job || !isLong(p) || diffShownIn(p) || this.zoomSettling()) return;
    if (!covers(old, view, w, h) || old.view.scale !== view.scale) return;
    const key = this.path.key(p, view.scale, this.light);
    const layerDue = !sameKey(old.key, key);
    const miniDue = this.mini.due(p);
    if (!found && (layerDue || miniDue)) {
      const start = performance.now();
      for (const ch of [1, 2] as const) {
        const before = old.key[MOVES_KEY[ch - 1]] as ViewMove[];
        const after = ch === 1 ? p.moves : moves2Of(p);
        const held = this.handles.held(before);
        if (held && before !== after && after.length > 0) this.handles.changeOf(held, this.handles.of(after));
      }
      if (performance.now() - start > QUICK_SEARCH_MS) {
        this.scheduleEditAhead(true);
        return;
      }
    }
    if (layerDue) this.path.repaintChanged(old, p, key, [p.currentStep, p.step2 ?? 0]);
    if (miniDue && this.mini.replaceChanged(p)) {
      this.mini.markFresh();
      this.markDirty();
    } else if (miniDue) this.mini.startAhead(p);
  }

  private scheduleEditAhead(found: boolean) {
    this.editAhead = afterQueued(() => {
      try {
        this.runEditAhead(found);
      } catch (e) {
        // The frame makes the change itself then.
        console.error(e);
      }
    });
  }

  // ---- the frame ----
  // Everything the frame paints that is not playback; equal keys mean the
  // pixels outside the moving sprites are unchanged.
  private frameInputs(p: ToolpathCanvasProps, background: string): unknown[] {
    const { input } = this;
    const key: unknown[] = [
      this.w, this.h, this.view.scale, this.view.tx, this.view.ty, this.light, background, input.hovered?.index, input.hovered?.channel,
      input.moveSnap, input.drawSnap, input.raw, input.points, input.measurement, this.path.layer, this.grid.shown, this.overlay.shown,
      this.t,
    ];
    for (const name of Object.keys(p) as (keyof ToolpathCanvasProps)[]) {
      const v = p[name];
      if (name === 'signs') key.push(name, ...signLeaves(p));
      else if (!PLAYBACK_PROPS.has(name) && !EDIT_PROPS.has(name) && typeof v !== 'function') key.push(name, v);
    }
    return key;
  }

  // The moves and markers drawn over the layers, in order.
  private frameSprites(p: ToolpathCanvasProps) {
    const { view, light } = this;
    const m2 = moves2Of(p);
    const layered: Sprite[] = [];
    const hc = hiddenChannels(p);
    const progress = p.toolProgressRef?.current ?? { p1: 0, p2: 0 };
    const channels: [1 | 2, ViewMove[], number, number | null | undefined, ChannelSigns, number][] = [
      [1, p.moves, p.currentStep, p.selectedMoveIndex, signs1(p), progress.p1],
      [2, m2, p.step2 ?? 0, p.selectedMoveIndex2, signs2(p), progress.p2],
    ];
    for (const [ch, moves, step, selected, signs, prog] of channels) {
      if (hc.has(ch) || moves.length === 0) continue;
      const visible = (i: number) => {
        const m = moves[i];
        return !!m && m.type !== 'G4' && !p.hiddenTypes.has(m.type) && !p.hiddenTools.has(ch === 2 ? m.toolIndex + 1000 : m.toolIndex)
          && !(p.viewMode === 'step' && i >= step);
      };
      const hovered = this.input.hovered;
      const hov = hovered && hovered.channel === ch ? hovered.index : -1;
      const highlighted = (i: number) => !!p.highlightedLines?.has(moves[i].lineNumber);
      const add = (s: Sprite) => layered.push(s);
      if (hov >= 0 && hov !== selected && visible(hov)) {
        add(moveSprite(moves[hov], view, 'rgba(250,204,21,0.8)', 2.8, moves[hov].type === 'G0', signs));
      }
      // The layer holds every executed move at the executed width; the last
      // one is drawn wider here, so a playback step repaints only its moves.
      const lastDone = step - 1;
      if (lastDone >= 0 && lastDone !== selected && lastDone !== hov && visible(lastDone) && !highlighted(lastDone)) {
        const m = moves[lastDone];
        add(moveSprite(m, view, moveColor(m, false, ch === 2, light), 2.8, m.type === 'G0', signs));
      }
      // The selected move is drawn over the layer, so a click repaints no path.
      if (selected != null && selected >= 0 && visible(selected)) {
        const m = moves[selected];
        add(moveSprite(m, view, 'rgba(250,204,21,0.25)', 9, false, signs));
        add(moveSprite(m, view, '#facc15', 2.5, false, signs));
      }
      // The move in progress: its pending look is on the layer already, so
      // only the executed part goes over it.
      if (p.viewMode === 'all' && prog > 0 && step < moves.length && step !== selected && step !== hov && visible(step)) {
        const m = moves[step];
        add(partialMoveSprite(m, view, moveColor(m, false, ch === 2, light), 'rgba(0,0,0,0)', 2, m.type === 'G0', signs, prog));
      }
    }
    // Tool markers, above the diff legend.
    const markers: Sprite[] = [];
    const marks: [1 | 2, ViewMove[], number, number | null | undefined, ChannelSigns, number, string, string][] = [
      [1, p.moves, p.currentStep, p.k1WaitingFor, signs1(p), progress.p1, '#facc15', this.t('k1Name')],
      [2, m2, p.step2 ?? 0, p.k2WaitingFor, signs2(p), progress.p2, '#b388ff', this.t('k2Name')],
    ];
    for (const [ch, moves, step, wait, signs, prog, color, name] of marks) {
      if (hc.has(ch) || moves.length === 0) continue;
      const waitingNow = wait != null;
      const at = toolMarkerStep(moves.length, step, waitingNow);
      const pos = positionOnMove(moves, at, waitingNow ? 0 : prog, signs);
      const s = toScreen(pos.z, pos.x, view);
      const sprite = toolMarkerSprite({
        px: s.px, py: s.py, color, label: name + toolMarkerTail(moves, at), waitCode: waitingNow ? wait! : null, blink: this.blink,
      });
      markers.push(sprite);
    }
    return { layered, markers };
  }

  private paintFrame() {
    const canvas = this.canvas;
    if (!canvas) return;
    const p = this.props;
    const { w, h, view, light } = this;
    // A new size clears the canvas.
    let resized = false;
    if (canvas.width !== w) {
      canvas.width = w;
      resized = true;
    }
    if (canvas.height !== h) {
      canvas.height = h;
      resized = true;
    }
    const ctx = canvas.getContext('2d', { alpha: false });
    if (!ctx) return;
    const m2 = moves2Of(p);
    ctx.setLineDash([]);
    const background = canvasBackground();
    if (p.moves.length === 0 && m2.length === 0 && !p.hideEmptyHint) {
      paintBackground(ctx, w, h, background);
      paintEmptyHint(ctx, w, h);
      this.composer.forget();
      return;
    }
    const f: ViewFrame = { view, w, h, light };
    const grid = this.grid.frame(f, !!p.showGrid, background, this.zoomSettling(), resized);
    const overlay = this.overlay.frame(p, f, this.zoomSettling());
    const layer = this.path.frame(p, f, !!this.editAhead);
    if (p.moves.length + m2.length >= PROGRESSIVE_MOVES) this.path.prepareAhead();
    const mini = this.mini.frame(p, !!this.editAhead);
    // A large new grid layer is painted over a few tasks; the picture shown
    // stays until it is done (a canvas just cleared by a new size has none:
    // the layer is painted at once then).
    if (grid === 'pending') return;
    const sprites = this.frameSprites(p);
    const key = this.frameInputs(p, background);
    const legend = diffLegendShown(p);
    this.composer.compose(ctx, w, h, resized, {
      key, bounds: p.bounds, sprites,
      over: [...sprites.layered.map((s) => s.box), legend ? DIFF_LEGEND_BOX(w) : null, ...sprites.markers.map((s) => s.box), minimapBox(w, h), ZOOM_LABEL_BOX(w)],
      layerChange: this.path.change,
      minimapChanged: this.mini.changed,
      minimapBox: minimapBox(w, h),
      wholeOnly: p.measureActive || pickMode(p),
      // What lies under the sprites: the background and grid, their labels,
      // the centre line, the drawings, the tool paths and the banners.
      paintBase: (c) => {
        if (grid) drawLayer(c, grid, view);
        else {
          paintBackground(c, w, h, background);
          if (p.showGrid) paintGridLines(c, view, w, h, light);
        }
        const labels = p.showGrid ? gridLabels(view, w, h) : null;
        if (labels) paintGridLabels(c, labels, h, light);
        paintCentreLine(c, view, w, h, light, centreLineRow(view, h));
        if (overlay) drawLayer(c, overlay, view);
        if (layer) drawLayer(c, layer, view);
        this.paintBanners(c, p, w);
      },
      paintOver: (c, box) => {
        const meets = (b: Box | null) => !box || reachesInto(b, box);
        for (const s of sprites.layered) if (meets(s.box)) s.draw(c);
        if (legend && meets(DIFF_LEGEND_BOX(w))) paintDiffLegend(c, w);
        for (const s of sprites.markers) if (meets(s.box)) s.draw(c);
        if (!box) this.paintMeasuring(c, p);
        if (meets(minimapBox(w, h))) paintMinimap(c, w, h, mini, view, minimapCanvasTransform(minimapBounds(p), w, h));
        if (meets(ZOOM_LABEL_BOX(w))) paintZoomLabel(c, w, zoomLabel(view.scale));
      },
    });
  }

  private paintFailure(e: unknown) {
    this.composer.invalidate();
    const canvas = this.canvas;
    const ctx = canvas?.getContext('2d', { alpha: false });
    if (!canvas || !ctx) return;
    try {
      paintBackground(ctx, canvas.width, canvas.height, canvasBackground());
      const error = e instanceof Error ? e.message : String(e);
      paintFailureText(ctx, canvas.width, canvas.height, fillPlaceholders(this.t('viewPaintFailed'), { error }));
    } catch {
      // Nothing more to show.
    }
  }

  private paintBanners(ctx: CanvasRenderingContext2D, p: ToolpathCanvasProps, w: number) {
    if (p.dxfZeroSetMode != null) {
      paintBanner(ctx, w, {
        text: `CH${p.dxfZeroSetMode}: click DXF geometry to set zero point  |  Esc to cancel`, top: 8,
        fill: 'rgba(0,229,255,0.12)', border: 'rgba(0,229,255,0.5)', color: '#00E5FF', baseline: 23,
      });
    }
    if (p.camSelectMode != null) {
      const k = (p.camChain ?? NO_CHAIN).length;
      const text = k === 0
        ? `CAM CH${p.camSelectMode}: click DXF entities to select contour  |  Esc to cancel`
        : `CAM CH${p.camSelectMode}: ${k} ${k === 1 ? 'entity' : 'entities'} selected — keep clicking to extend  |  Esc to cancel`;
      paintBanner(ctx, w, { text, top: 8, fill: 'rgba(250,204,21,0.10)', border: 'rgba(250,204,21,0.5)', color: '#facc15', baseline: 23 });
    }
    if (p.camStartPickMode) {
      paintBanner(ctx, w, {
        text: 'CAM: click canvas to set start point  |  Esc to cancel', top: 34,
        fill: 'rgba(74,222,128,0.10)', border: 'rgba(74,222,128,0.5)', color: '#4ade80', baseline: 49,
      });
    }
  }

  private paintMeasuring(ctx: CanvasRenderingContext2D, p: ToolpathCanvasProps) {
    const { view, input } = this;
    if (p.measureActive) {
      const snap = input.moveSnap;
      if (snap) {
        const list = snap.channel === 2 ? moves2Of(p) : p.moves;
        const m = list[snap.entityId];
        if (m) moveSprite(m, view, 'rgba(34,211,238,0.85)', 2.5, false, snap.channel === 2 ? signs2(p) : signs1(p)).draw(ctx);
      }
      const pts = input.points;
      const second = pts.length === 2 ? pts[1] : pts.length === 1 ? (snap ? { z: snap.z, x: snap.x } : input.raw) : null;
      if (pts.length >= 1 && second) {
        const a = toScreen(pts[0].z, pts[0].x, view);
        const b = toScreen(second.z, second.x, view);
        const corner = toScreen(second.z, pts[0].x, view);
        paintPolyline(ctx, [a.px, a.py, corner.px, corner.py, b.px, b.py], 'rgba(34,211,238,0.35)', 1, [2, 3]);
        paintPolyline(ctx, [a.px, a.py, b.px, b.py], MEASURE, 1.5, pts.length === 2 ? [] : [4, 3]);
      }
      for (const pt of pts) {
        const s = toScreen(pt.z, pt.x, view);
        drawSnapMarker(ctx, s.px, s.py, pt.snapType, MEASURE);
      }
      if (pts.length < 2 && snap) {
        const s = toScreen(snap.z, snap.x, view);
        drawSnapMarker(ctx, s.px, s.py, snap.type, MEASURE);
      }
    }
    if (p.dxfZeroSetMode != null && input.drawSnap) {
      const s = toScreen(input.drawSnap.z, input.drawSnap.x, view);
      drawSnapMarker(ctx, s.px, s.py, input.drawSnap.type, '#00E5FF');
    }
  }
}
