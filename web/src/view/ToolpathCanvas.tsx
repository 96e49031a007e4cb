// The lathe view: K1 and K2 tool paths with their executed parts, tool
// positions, selection, overlays and contour chains, with wheel zoom, drag
// pan, the minimap, hover tooltips, clicks, measuring and pick modes.
//
// WebKitGTK's canvas is slow on arcs, dashes and long thin lines, and every
// changed canvas pixel costs it a copy to the window, so the tool paths are
// flattened and rasterised by the core into an off-screen layer, the
// background and grid painted into another; both are redrawn only when what
// they show changes, and panning only moves them. A frame in which only the playback
// moved (tool markers, the move in progress, newly executed moves) repaints
// just the boxes round what changed.
import { forwardRef, memo } from 'preact/compat';
import { useEffect, useImperativeHandle, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { Ref } from 'preact';
import {
  buildStrokes, changedMoves, coordsTooltip, cuttingFitBoxStored, describeSnap, dxfFitBox, fitBox,
  hitTestStored, makeMeasurement, measurementTexts, minimapClick, minimapCanvasTransform, minimapTransform,
  MovesHandle, moveTooltipTail, RasterHandle, positionOnMove, SnapIndexHandle, toolMarkerStep, toolMarkerTail, toScreen, toWorld,
  workpieceFitBoxStored, zoomAt, zoomLabel, CONTEXT_TOLERANCE, HOVER_TOLERANCE, WHEEL_FACTOR, centreLineRow, gridLabels,
  minimapOrigin, MINIMAP_H, MINIMAP_W,
  type ChannelSigns, type DrawnPoint, type FitBox, type Measurement, type MoveChange, type RasterStyle, type SnapResult, type ViewMove,
  type ViewTransform,
} from '../core/view';
import { fillPlaceholders, useLang } from '../i18n';
import { isLightRoot, watchRootClass } from '../theme';
import { batchColor, moveColor } from './palettes';
import { overlayInverse, paintChain, drawDxfOverlay, type ViewContourElement, type ViewDxfOverlay } from './overlay';
import {
  canvasBackground, moveSprite, paintBackground, paintBanner, paintCentreLine, paintDiffLegend, paintEmptyHint, paintFailureText,
  paintGridLabels, paintGridLines, paintMinimap, paintPolyline, drawSnapMarker, paintStrokes, paintZeroMark, paintZoomLabel,
  paintAtOnce, partialMoveSprite, toolMarkerSprite, unionBox, type Box, type Sprite,
} from './render';
import { frameBoxes, reachesInto } from './frameBoxes';
import { addInSteps, PathPixels, type ReplacedMoves } from './pathPixels';
import { addUrgentPainting, afterQueued, pacedMessageClock, pacedTimeoutClock, startPaintJob, whenIdle, type PaintJob } from './paintJob';

export interface CanvasHit {
  lineNumber: number;
  channel: 1 | 2;
}
export interface OptimizeDiffEntry {
  move: ViewMove;
  status: 'same' | 'changed' | 'removed' | 'added';
}
export interface ViewOptimizeDiff {
  original: OptimizeDiffEntry[];
  optimized: OptimizeDiffEntry[];
  hasDiff: boolean;
}

export interface ToolpathCanvasProps {
  moves: ViewMove[];
  bounds: FitBox;
  currentStep: number;
  selectedMoveIndex: number | null;
  onMoveSelect: (index: number | null, lineNumber?: number, channel?: 1 | 2) => void;
  showGrid: boolean;
  hiddenTools: ReadonlySet<number>;
  hiddenTypes: ReadonlySet<string>;
  viewMode: 'all' | 'step';
  measureActive: boolean;
  onMeasure: (m: Measurement | null) => void;
  moves2?: ViewMove[];
  step2?: number;
  selectedMoveIndex2?: number | null;
  hiddenChannels?: ReadonlySet<number>;
  k1XSign?: number;
  k1ZSign?: number;
  k2XSign?: number;
  k2ZSign?: number;
  k2ZAdd?: number;
  k1WaitingFor?: number | null;
  k2WaitingFor?: number | null;
  toolProgressRef?: { current: { p1: number; p2: number } };
  showCoords?: boolean;
  onKeyDown?: (e: KeyboardEvent) => void;
  highlightedLines?: ReadonlySet<number>;
  optimizeDiff?: ViewOptimizeDiff | null;
  isOptimizeMode?: boolean;
  showDiffHighlight?: boolean;
  dxfOverlay1?: ViewDxfOverlay | null;
  dxfOverlay2?: ViewDxfOverlay | null;
  dxfZeroSetMode?: 1 | 2 | null;
  onDxfZeroClick?: (channel: 1 | 2, x: number, y: number) => void;
  camSelectMode?: 1 | 2 | null;
  camChain?: ViewContourElement[];
  camStockChain?: ViewContourElement[];
  onCamEntityClick?: (entityIndex: number) => void;
  camStartPickMode?: boolean;
  onCamStartPick?: (z: number, x: number) => void;
  hideEmptyHint?: boolean;
  dxfVisible?: boolean;
  onCanvasContextMenu?: (clientX: number, clientY: number, hit: CanvasHit | null) => void;
}

export interface ToolpathCanvasHandle {
  fitToScreen(): void;
  fitToK1(): void;
  fitToK2(): void;
  fitToWorkpiece(): void;
  fitToDxf(overlay1: ViewDxfOverlay | null, overlay2: ViewDxfOverlay | null): void;
  markDirty(): void;
}

const EMPTY: ViewMove[] = [];
const NO_SET: ReadonlySet<number> = new Set();
const NO_CHAIN: ViewContourElement[] = [];
const MEASURE = '#22d3ee';

interface PlacedPoint extends DrawnPoint {
  snapType?: string;
  entityId?: number;
  channel?: 1 | 2;
}

// One off-screen layer with the view transform it was painted for; it is
// painted `pad` pixels beyond each edge so a pan only shifts it.
interface Layer {
  canvas: HTMLCanvasElement;
  ctx: CanvasRenderingContext2D;
  key: unknown[];
  view: ViewTransform;
  pad: number;
  steps: [number, number];
}

const sameKey = (a: unknown[] | null, b: unknown[], skip = -1) =>
  !!a && a.length === b.length && a.every((v, i) => i === skip || v === b[i]);

// The layer's canvas, kept across repaints, and its context (opaque ones let
// the browser copy them without blending).
type Surface = { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D };
const newSurface = (opaque = false): Surface => {
  const canvas = document.createElement('canvas');
  return { canvas, ctx: canvas.getContext('2d', { alpha: !opaque })! };
};
const layerSurface = (old: Layer | null, opaque: boolean) => (old ? { canvas: old.canvas, ctx: old.ctx } : newSurface(opaque));
// Whether the visible canvas lies within the layer's margin.
const covers = (layer: Layer, view: ViewTransform, w: number, h: number) => {
  const left = layer.pad - (view.tx - layer.view.tx);
  const top = layer.pad - (view.ty - layer.view.ty);
  return left >= 0 && top >= 0 && left + w <= layer.canvas.width && top + h <= layer.canvas.height;
};
// The layer's pixel offset on the visible canvas at the layer's own scale.
const layerShift = (layer: Layer, view: ViewTransform) => ({
  x: Math.round(view.tx - layer.view.tx) - layer.pad,
  y: Math.round(view.ty - layer.view.ty) - layer.pad,
});
const drawLayer = (ctx: CanvasRenderingContext2D, layer: Layer, view: ViewTransform) => {
  if (layer.view.scale === view.scale) {
    const d = layerShift(layer, view);
    ctx.drawImage(layer.canvas, d.x, d.y);
    return;
  }
  // Stretched to the new scale until the wheel settles.
  const k = view.scale / layer.view.scale;
  ctx.drawImage(
    layer.canvas, (-layer.pad - layer.view.tx) * k + view.tx, (-layer.pad - layer.view.ty) * k + view.ty,
    layer.canvas.width * k, layer.canvas.height * k,
  );
};

// Properties that only move the playback along; a frame whose other inputs
// are unchanged repaints only round what moved.
const PLAYBACK_PROPS = new Set(['currentStep', 'step2', 'k1WaitingFor', 'k2WaitingFor', 'toolProgressRef']);
// Properties an edit changes. The frame finds what they changed on the path
// layer (its changed pixels, or a new layer), on the minimap (its box) and
// in the sprites (their signatures), so an edit repaints only that.
const EDIT_PROPS = new Set(['moves', 'moves2', 'bounds']);
const sameBounds = (a: FitBox | null, b: FitBox | null) =>
  a === b || (!!a && !!b && a.minX === b.minX && a.maxX === b.maxX && a.minZ === b.minZ && a.maxZ === b.maxZ);
// A program whose numbers overflow gets bounds with null or infinite sides:
// such a box is no box, so it neither fits the view nor places the minimap.
const finiteBox = (b: FitBox | null | undefined): FitBox | null =>
  b && [b.minZ, b.maxZ, b.minX, b.maxX].every(Number.isFinite) ? b : null;
const finiteView = (t: ViewTransform | null | undefined): t is ViewTransform =>
  !!t && Number.isFinite(t.scale) && t.scale > 0 && Number.isFinite(t.tx) && Number.isFinite(t.ty);
// Without a box the minimap shows the box of a program without moves.
const NO_BOUNDS: FitBox = { minX: -5, maxX: 40, minZ: -40, maxZ: 10 };
const minimapBounds = (p: ToolpathCanvasProps): FitBox => finiteBox(p.bounds) ?? NO_BOUNDS;

const minimapBox = (w: number, h: number): Box => {
  const o = minimapOrigin(w, h);
  return { x0: o.px - 2, y0: o.py - 2, x1: o.px + MINIMAP_W + 2, y1: o.py + MINIMAP_H + 2 };
};
const DIFF_LEGEND_BOX = (w: number): Box => ({ x0: w - 160, y0: 0, x1: w, y1: 64 });
const ZOOM_LABEL_BOX = (w: number): Box => ({ x0: w - 66, y0: 6, x1: w - 6, y1: 30 });
const diffLegendShown = (p: ToolpathCanvasProps) =>
  !!(p.isOptimizeMode && p.optimizeDiff && (p.showDiffHighlight ?? true) && p.optimizeDiff.hasDiff);
// The boxes of everything a frame draws over the base, in its order.
const overBoxes = (
  p: ToolpathCanvasProps, sprites: { layered: Sprite[]; markers: Sprite[] }, w: number, h: number,
): (Box | null)[] => [
  ...sprites.layered.map((s) => s.box),
  diffLegendShown(p) ? DIFF_LEGEND_BOX(w) : null,
  ...sprites.markers.map((s) => s.box),
  minimapBox(w, h),
  ZOOM_LABEL_BOX(w),
];

// Index of the view scale in the path layer's key.
const SCALE_KEY = 0;
// While the wheel turns, the path layer is stretched instead of repainted;
// it is repainted this long after the last wheel step.
const ZOOM_SETTLE_MS = 150;
// An edit's change search that took longer leaves the pixels to a task of
// their own.
const QUICK_SEARCH_MS = 2;
// Whether the path layer painted at steps `from` becomes the one at `steps`
// by painting the moves executed since: playback going forward only turns
// those from their pending look into the executed one. Going back, or
// leaving step 0 (pending moves fade), needs a new layer.
const forwardFrom = (from: [number, number], steps: [number, number], viewMode: string | undefined) =>
  steps.every((s, i) => s >= from[i] && (viewMode === 'step' || from[i] > 0 || s === from[i]));
// From this many moves on, a new path layer is painted a slice at a time.
const PROGRESSIVE_MOVES = 20000;
// Indexes of the two channels' move lists in the path layer's key.
const MOVES_KEY = [2, 3];
// An edit of a long program repaints only the pixels its moves changed,
// unless more moves than this changed, when painting the layer whole costs
// about as much; up to the second number at once, in the frame.
const MAX_REGION_MOVES = 20000;
const REGION_AT_ONCE_MOVES = 1000;
// How long the moves must stay unchanged before their snap index is built ahead.
const INDEX_AHEAD_MS = 500;

function Canvas(props: ToolpathCanvasProps, ref: Ref<ToolpathCanvasHandle>) {
  const { t } = useLang();
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ w: 900, h: 480 });
  const [tooltip, setTooltip] = useState<{ x: number; y: number; text: string } | null>(null);
  const [readout, setReadout] = useState<Measurement | null>(null);
  const propsRef = useRef(props);
  propsRef.current = props;
  const tRef = useRef(t);
  tRef.current = t;

  // Everything the frame reads lives here, so pointer work never re-renders.
  const st = useRef({
    view: { scale: 10, tx: 0, ty: 0 } as ViewTransform,
    w: 900,
    h: 480,
    dirty: true,
    light: false,
    hovered: null as { index: number; channel: 1 | 2 } | null,
    blink: false,
    drag: null as { x: number; y: number; tx: number; ty: number } | null,
    downX: 0,
    pointer: null as { x: number; y: number } | null,
    points: [] as PlacedPoint[],
    moveSnap: null as SnapResult | null,
    drawSnap: null as SnapResult | null,
    raw: null as DrawnPoint | null,
    measurement: null as Measurement | null,
    layer: null as Layer | null,
    // The next path layer while it is painted a slice at a time, or (with
    // `region` set) an edit's change of the shown one.
    job: null as { layer: Layer; run: PaintJob; region?: boolean } | null,
    // A canvas of the path layer's size for the next picture in progress (the
    // layer before the last one, or made ahead in idle time): a canvas's first
    // painting allocates its pixels, one long task on a big canvas.
    spare: null as Surface | null,
    // The tool paths' pixels of the path layer (its `owner`).
    paths: new PathPixels(),
    // The idle task that makes `spare` ready.
    ahead: null as (() => void) | null,
    // The layer pixels a finished region job laid on, not yet repainted on the view.
    laidOn: null as Box | null,
    // What the last staticLayer call changed on the path layer: nothing,
    // a box of the visible canvas, or everything.
    layerChange: null as Box | 'all' | null,
    grid: null as Layer | null,
    miniChanged: false,
    // A minimap painted in slices is done and not yet drawn.
    miniFresh: false,
    // The last frame's inputs other than the playback and an edit's, its box and sprites.
    frameKey: null as unknown[] | null,
    frameBounds: null as FitBox | null,
    sprites: [] as Sprite[],
    base: null as CanvasRenderingContext2D | null,
    baseValid: false,
    lastWheel: -Infinity,
    settle: 0 as ReturnType<typeof setTimeout> | 0,
    // The minimap and the raster of its strokes.
    mini: null as { canvas: HTMLCanvasElement; key: unknown[]; raster: RasterHandle | null } | null,
    // The canvas of the minimap shown before the current one, for the next.
    miniSpare: null as HTMLCanvasElement | null,
    // The next minimap of a long program while it is painted a slice at a time.
    miniJob: null as { canvas: HTMLCanvasElement; key: unknown[]; run: PaintJob; raster: RasterHandle } | null,
    handles: new Map<ViewMove[], MovesHandle>(),
    // The last changes found between move lists (`changeOf`).
    changes: [] as { before: MovesHandle; after: MovesHandle | null; change: MoveChange }[],
    // The task that makes an edit's change ahead of its frame.
    editAhead: null as (() => void) | null,
    // What the last path layer and minimap painted in slices showed when a
    // step of theirs failed: not painted again in slices.
    failedLayer: null as unknown[] | null,
    failedMini: null as unknown[] | null,
    // The last frame failed (its error is logged once).
    paintFailed: false,
    moveIndex: null as { index: SnapIndexHandle; key: unknown[] } | null,
    pickIndex: null as { index: SnapIndexHandle; key: unknown[] } | null,
  }).current;

  const markDirty = () => {
    st.dirty = true;
  };

  // ---- derived inputs ----
  const signs1 = (p = propsRef.current): ChannelSigns => ({ xSign: p.k1XSign ?? 1, zSign: p.k1ZSign ?? 1, zAdd: 0 });
  const signs2 = (p = propsRef.current): ChannelSigns => ({ xSign: p.k2XSign ?? -1, zSign: p.k2ZSign ?? 1, zAdd: p.k2ZAdd ?? 0 });
  const moves2Of = (p = propsRef.current) => p.moves2 ?? EMPTY;
  const hiddenChannels = (p = propsRef.current) => p.hiddenChannels ?? NO_SET;

  // Move lists are handed to the core once per list and kept there.
  const handleOf = (moves: ViewMove[]): MovesHandle | null => {
    if (moves.length === 0) return null;
    let h = st.handles.get(moves);
    if (!h) {
      h = new MovesHandle(moves);
      st.handles.set(moves, h);
    }
    return h;
  };
  const pruneHandles = (keep: ViewMove[][]) => {
    for (const [list, h] of st.handles) {
      if (!keep.includes(list)) {
        h.free();
        st.handles.delete(list);
        st.changes = st.changes.filter((c) => c.before !== h && c.after !== h);
      }
    }
  };

  // The path layer's and the minimap's own moves stay: an edit repaints only
  // what changed from them. A list let go of here lets the core build the
  // next edit's lists in its storage.
  const pruneToShown = () => {
    const q = propsRef.current;
    const layerMoves = st.layer ? (MOVES_KEY.map((i) => st.layer!.key[i]) as ViewMove[][]) : [];
    const miniMoves = st.mini ? [st.mini.key[0] as ViewMove[]] : [];
    pruneHandles([q.moves, moves2Of(q), ...layerMoves, ...miniMoves]);
  };

  // False when there is no box to fit, which leaves the view as it was.
  const applyFit = (box: FitBox | null): boolean => {
    const b = finiteBox(box);
    if (!b) return false;
    const view = fitBox(b, st.w, st.h);
    if (!finiteView(view)) return false;
    st.view = view;
    markDirty();
    return true;
  };

  useImperativeHandle(ref, () => ({
    fitToScreen: () => applyFit(propsRef.current.bounds),
    // Over the moves stored in the core, so a click on a long program copies nothing.
    fitToK1: () => applyFit(cuttingFitBoxStored(handleOf(propsRef.current.moves), signs1())),
    fitToK2: () => applyFit(cuttingFitBoxStored(handleOf(moves2Of()), signs2())),
    fitToWorkpiece: () =>
      applyFit(workpieceFitBoxStored(handleOf(propsRef.current.moves), signs1(), handleOf(moves2Of()), signs2())),
    fitToDxf: (o1, o2) => {
      if (!o1 && !o2) return;
      applyFit(dxfFitBox(o1, o2, finiteBox(propsRef.current.bounds) ?? NO_BOUNDS));
    },
    markDirty,
  }));

  // Any new property value repaints; equal properties never get here (memo).
  markDirty();

  // New moves of a long program: their change is made in a task of its own
  // before the frame that shows it.
  useLayoutEffect(() => {
    if (st.editAhead || !isLong(props)) return;
    scheduleEditAhead(false);
  }, [props.moves, props.moves2]);

  // Automatic fit when K1's moves appear, or once they have a box when
  // they first came without one.
  const fitted = useRef(false);
  useEffect(() => {
    if (props.moves.length === 0) fitted.current = false;
    else if (!fitted.current) fitted.current = applyFit(props.bounds);
  }, [props.moves, props.bounds]);

  // Container size.
  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box || typeof ResizeObserver === 'undefined') return;
    const measure = () => {
      const r = box.getBoundingClientRect();
      const w = Math.floor(r.width);
      const h = Math.max(300, Math.floor(r.height));
      if (w !== st.w || h !== st.h) {
        st.w = w;
        st.h = h;
        setSize({ w, h });
        markDirty();
      }
    };
    // Measured before the first fit, so a program shown at mount fits the real size.
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(box);
    return () => ro.disconnect();
  }, []);

  // Theme switches repaint at once.
  useEffect(() => {
    st.light = isLightRoot();
    markDirty();
    return watchRootClass((light) => {
      st.light = light;
      markDirty();
    });
  }, []);

  // Blink while a channel waits on a sync code.
  const waiting = props.k1WaitingFor != null || props.k2WaitingFor != null;
  useEffect(() => {
    if (!waiting) {
      st.blink = false;
      return;
    }
    const id = setInterval(() => {
      st.blink = !st.blink;
      markDirty();
    }, 400);
    return () => {
      clearInterval(id);
      st.blink = false;
      markDirty();
    };
  }, [waiting]);

  // Measuring turned off clears its state without reporting.
  useEffect(() => {
    if (!props.measureActive) {
      st.points = [];
      st.moveSnap = null;
      st.raw = null;
      st.measurement = null;
      setReadout(null);
      markDirty();
    }
  }, [props.measureActive]);

  // The move index is built ahead, once the moves have settled: the first
  // build after the page loads runs in the browser's unoptimised wasm tier
  // and takes several times as long as later ones. A long program's index is
  // one long task after every edit, so it waits until measuring needs it.
  useEffect(() => {
    const count = props.moves.length + moves2Of(props).length;
    if (count === 0 || count >= PROGRESSIVE_MOVES) return;
    const id = setTimeout(() => {
      try {
        moveIndexNow();
      } catch (e) {
        console.error(e);
      }
    }, INDEX_AHEAD_MS);
    return () => clearTimeout(id);
  }, [props.moves, props.moves2, props.k1XSign, props.k1ZSign, props.k2XSign, props.k2ZSign, props.k2ZAdd]);

  // An edit's change being laid on and a minimap being painted are what the
  // user waits for: the page's work for the next edit waits for them.
  useEffect(() => addUrgentPainting(() => !!st.job?.region || !!st.miniJob), []);

  // Release everything held in the core when the view goes.
  useEffect(
    () => () => {
      if (st.settle) clearTimeout(st.settle);
      st.editAhead?.();
      st.editAhead = null;
      st.ahead?.();
      st.ahead = null;
      pruneHandles([]);
      st.paths.free();
      st.moveIndex?.index.free();
      st.pickIndex?.index.free();
    },
    [],
  );

  // ---- snap indexes ----
  const pickMode = (p = propsRef.current) => p.dxfZeroSetMode != null || p.camSelectMode != null || !!p.camStartPickMode;
  // The move index of the current moves; kept while measuring is off, so
  // switching it on finds the index ready (it is built ahead, see above).
  const moveIndexNow = () => {
    const p = propsRef.current;
    const s1 = signs1(p);
    const s2 = signs2(p);
    const key = [p.moves, moves2Of(p), s1.xSign, s1.zSign, s2.xSign, s2.zSign, s2.zAdd];
    if (!st.moveIndex || !sameKey(st.moveIndex.key, key)) {
      st.moveIndex?.index.free();
      st.moveIndex = null;
      st.moveIndex = { index: SnapIndexHandle.forMoves(handleOf(p.moves), handleOf(moves2Of(p)), s1, s2), key };
    }
    return st.moveIndex.index;
  };
  const syncIndexes = () => {
    const p = propsRef.current;
    if (p.measureActive) moveIndexNow();
    if (pickMode(p)) {
      const ch = p.dxfZeroSetMode ?? p.camSelectMode ?? 1;
      const overlay = ch === 2 ? p.dxfOverlay2 : p.dxfOverlay1;
      const key = [ch, overlay, p.dxfZeroSetMode, p.camSelectMode, p.camStartPickMode];
      if (!st.pickIndex || !sameKey(st.pickIndex.key, key)) {
        st.pickIndex?.index.free();
        st.pickIndex = overlay ? { index: SnapIndexHandle.forOverlay(overlay), key } : null;
        if (!overlay) st.drawSnap = null;
      }
    } else if (st.pickIndex) {
      st.pickIndex.index.free();
      st.pickIndex = null;
      st.drawSnap = null;
    }
  };

  // The latest pointer position of a measuring or pick mode, queried once per frame.
  const runSnapQuery = () => {
    const p = propsRef.current;
    const ptr = st.pointer;
    if (!ptr) return;
    st.pointer = null;
    const world = toWorld(ptr.x, ptr.y, st.view);
    const radius = HOVER_TOLERANCE / st.view.scale;
    if (p.measureActive && !pickMode(p)) {
      st.moveSnap = st.moveIndex?.index.find(world.z, world.x, radius) ?? null;
      st.raw = world;
      setTooltip(st.moveSnap ? { x: ptr.x + 14, y: ptr.y - 8, text: describeSnap(st.moveSnap) } : null);
      if (st.points.length === 1) {
        const to = st.moveSnap ? { z: st.moveSnap.z, x: st.moveSnap.x } : world;
        st.measurement = makeMeasurement(st.points[0], to, true);
        setReadout(st.measurement);
      }
    } else if (pickMode(p)) {
      st.drawSnap = st.pickIndex?.index.find(world.z, world.x, radius) ?? null;
      st.raw = world;
      setTooltip(st.drawSnap ? { x: ptr.x + 14, y: ptr.y - 8, text: describeSnap(st.drawSnap) } : null);
    }
    markDirty();
  };

  // ---- the frame ----
  const hiddenFor = (p: ToolpathCanvasProps) => ({
    tools: p.hiddenTools ?? NO_SET, types: p.hiddenTypes ?? new Set<string>(), channels: hiddenChannels(p),
  });

  // What the path layer holds under the tool paths: the work-zero marks,
  // the drawings and the contour chains.
  const paintBelowPaths = (ctx: CanvasRenderingContext2D, p: ToolpathCanvasProps, view: ViewTransform, w: number, h: number) => {
    const m2 = moves2Of(p);
    const hc = hiddenChannels(p);
    // Work-zero marks.
    const marks: [boolean, number, string][] = [
      [!hc.has(1) && p.moves.length > 0, 0, 'rgba(0,229,255,0.8)'],
      [!hc.has(2) && m2.length > 0, p.k2ZAdd ?? 0, 'rgba(255,109,0,0.8)'],
    ];
    for (const [show, z, color] of marks) {
      if (!show) continue;
      const s = toScreen(z, 0, view);
      if (s.px < -30 || s.py < -30 || s.px > w + 30 || s.py > h + 30) continue;
      paintZeroMark(ctx, s.px, s.py, color);
    }
    if (p.dxfVisible ?? true) {
      if (p.dxfOverlay1) drawDxfOverlay(ctx, p.dxfOverlay1, view);
      if (p.dxfOverlay2) drawDxfOverlay(ctx, p.dxfOverlay2, view);
    }
    paintChain(ctx, p.camChain ?? NO_CHAIN, '#facc15', view);
    paintChain(ctx, p.camStockChain ?? NO_CHAIN, '#f472b6', view);
  };

  // The strokes of the path layer's channels: the options of each and its moves.
  const layerChannels = (p: ToolpathCanvasProps, view: ViewTransform, w: number, h: number) => {
    const hc = hiddenChannels(p);
    return ([1, 2] as const)
      .filter((ch) => !hc.has(ch) && (ch === 1 ? p.moves : moves2Of(p)).length > 0)
      .map((ch) => ({ moves: handleOf(ch === 1 ? p.moves : moves2Of(p)), options: layerStrokeOptions(p, ch, view, w, h) }));
  };

  // The path layer's picture on `ctx` (cleared), in steps when `sliced`; the
  // tool paths' pixels are `owner`'s once it is done.
  function* paintStatic(
    ctx: CanvasRenderingContext2D, p: ToolpathCanvasProps, view: ViewTransform, w: number, h: number, owner: Layer, sliced = false,
  ): Generator<void, void> {
    const light = st.light;
    yield* st.paths.paintWhole(ctx, w, h, layerChannels(p, view, w, h), light, (c) => paintBelowPaths(c, p, view, w, h), owner, sliced);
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
      st.paths.owner = null;
    }
  }

  // Calls off the path layer in progress; its canvas becomes the spare.
  const dropJob = () => {
    const job = st.job;
    if (!job) return;
    job.run.cancel();
    st.job = null;
    // An edit's change is made in its last step, at once: nothing to undo.
    if (!job.region && job.layer.canvas !== st.layer?.canvas) st.spare = { canvas: job.layer.canvas, ctx: job.layer.ctx };
  };

  const zoomSettling = () => performance.now() - st.lastWheel < ZOOM_SETTLE_MS;

  // The change between two move lists; the path layer and the minimap ask
  // for K1's of the same edit, a pass over every move each.
  const changeOf = (before: MovesHandle, after: MovesHandle | null): MoveChange => {
    const known = st.changes.find((c) => c.before === before && c.after === after);
    if (known) return known.change;
    const change = changedMoves(before, after);
    st.changes = [{ before, after, change }, ...st.changes.slice(0, 3)];
    return change;
  };

  // The options the path layer's strokes of a channel are built with.
  const layerStrokeOptions = (p: ToolpathCanvasProps, ch: 1 | 2, view: ViewTransform, w: number, h: number) => {
    const hidden = hiddenFor(p);
    return {
      channel: ch, signs: ch === 1 ? signs1(p) : signs2(p), view, w, h, step: ch === 1 ? p.currentStep : (p.step2 ?? 0),
      stepView: p.viewMode === 'step', hiddenTools: [...hidden.tools], hiddenTypes: [...hidden.types],
      highlightedLines: p.highlightedLines ?? [], widenLast: false,
    };
  };

  // The layer `old` made to show new moves of the same key otherwise by
  // taking the changed moves' strokes away from the layer's raster, adding
  // the new ones and laying the pixels they cover onto the layer. A small
  // change is made at once, in this frame; the rest of a larger one by a
  // paint job, so the frame of the edit does not wait for it (the last
  // picture stays until it is done). False when only a whole repaint gives
  // the right picture.
  const repaintChanged = (old: Layer, p: ToolpathCanvasProps, key: unknown[], steps: [number, number]): boolean => {
    if (st.paths.owner !== old || st.paths.overflowed) return false;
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
      const held = st.handles.get(before);
      if (!held) return false;
      const now = handleOf(after);
      const c = changeOf(held, now);
      const o = layerStrokeOptions(p, ch, layerView, W, H);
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
      if (box) st.laidOn = unionBox(st.laidOn, box);
      old.key = key;
      pruneToShown();
      markDirty();
    };
    const replacing = st.paths.replace(old.ctx, changes, count > REGION_AT_ONCE_MOVES);
    const first = replacing.next();
    if (first.done) {
      done(first.value);
      return true;
    }
    let box: Box | null = null;
    const job: NonNullable<typeof st.job> = { layer: { ...old, key }, region: true, run: null as unknown as PaintJob };
    job.run = startPaintJob((function* () {
      box = yield* replacing;
    })(), () => {
      st.job = null;
      done(box);
    }, {
      clock: pacedMessageClock,
      // The pixels are nobody's now: the next frame paints the layer whole.
      onError: (e) => {
        st.job = null;
        console.error(e);
        markDirty();
      },
    });
    st.job = job;
    return true;
  };

  // A canvas of the path layer's size as the spare, made and painted once in
  // idle time after a layer is shown, so a new picture finds its pixels
  // allocated.
  const prepareAhead = () => {
    const fits = (c: HTMLCanvasElement | null | undefined, l: Layer) => !!c && c.width === l.canvas.width && c.height === l.canvas.height;
    const ready = (l: Layer) => fits(st.spare?.canvas, l);
    if (!st.layer || st.job || st.ahead || ready(st.layer)) return;
    st.ahead = whenIdle(() => {
      st.ahead = null;
      const l = st.layer;
      if (!l || st.job || ready(l)) return;
      const W = l.canvas.width;
      const H = l.canvas.height;
      const spare = st.spare ?? newSurface();
      if (!fits(spare.canvas, l)) {
        spare.canvas.width = W;
        spare.canvas.height = H;
      }
      spare.ctx.clearRect(0, 0, 1, 1);
      st.spare = spare;
    });
  };

  // Paints `layer` a slice at a time; it replaces the path layer when done.
  const startLayerJob = (layer: Layer, steps: Generator<void, void>) => {
    const { canvas, ctx } = layer;
    st.job = {
      layer,
      run: startPaintJob(steps, () => {
        st.job = null;
        if (st.layer && st.layer.canvas !== canvas) st.spare = { canvas: st.layer.canvas, ctx: st.layer.ctx };
        st.layer = layer;
        markDirty();
      }, {
        clock: pacedTimeoutClock,
        // Reading a pixel makes a canvas do the drawing it has been handed
        // inside this slice rather than all at once when it is first shown.
        flush: () => {
          ctx.getImageData(0, 0, 1, 1);
        },
        // The last picture stays; the same one is not tried again until
        // something it shows changes.
        onError: (e) => {
          st.job = null;
          st.spare = { canvas, ctx };
          st.failedLayer = layer.key;
          console.error(e);
          markDirty();
        },
      }),
    };
  };

  // What the path layer shows. The canvas size is not part of it: a layer
  // still covers the view after a resize within its margin (a panel below
  // the view that changes height while playing must not cost a full repaint).
  const layerKey = (p: ToolpathCanvasProps): unknown[] => [
    st.view.scale, st.light, p.moves, moves2Of(p), p.hiddenTools, p.hiddenTypes, p.hiddenChannels, p.viewMode, p.k1XSign, p.k1ZSign, p.k2XSign, p.k2ZSign, p.k2ZAdd,
    p.highlightedLines, p.optimizeDiff, p.isOptimizeMode, p.showDiffHighlight, p.dxfOverlay1, p.dxfOverlay2,
    p.dxfVisible, p.camChain, p.camStockChain,
  ];
  const diffShownIn = (p: ToolpathCanvasProps) => !!(p.isOptimizeMode && p.optimizeDiff && (p.showDiffHighlight ?? true));
  const isLong = (p: ToolpathCanvasProps) => p.moves.length + moves2Of(p).length >= PROGRESSIVE_MOVES;

  // An edit of a long program, made on the path layer and the minimap in a
  // task of its own as soon as the new moves arrive: in the frame, the
  // change's core work and the frame's own painting together were two
  // frames' time. What the frame then finds already done it only lays on.
  // The changes are found first: from the core's record of how it patched
  // the new list, or by a pass over every move of both lists, 3-8 ms in
  // WebKit, which gets the pixels a task of their own (`found` once the
  // changes are known).
  const editAhead = (found: boolean) => {
    st.editAhead = null;
    const p = propsRef.current;
    const old = st.layer;
    const { w, h, view } = st;
    if (!old || st.job || !isLong(p) || diffShownIn(p) || zoomSettling()) return;
    if (!covers(old, view, w, h) || old.view.scale !== view.scale) return;
    const key = layerKey(p);
    const miniKey = minimapKey(p);
    const layerDue = !sameKey(old.key, key);
    const miniDue = !st.miniJob && !!st.mini && !sameKey(st.mini.key, miniKey);
    if (!found && (layerDue || miniDue)) {
      const start = performance.now();
      for (const ch of [1, 2] as const) {
        const before = old.key[MOVES_KEY[ch - 1]] as ViewMove[];
        const after = ch === 1 ? p.moves : moves2Of(p);
        const held = st.handles.get(before);
        if (held && before !== after && after.length > 0) changeOf(held, handleOf(after));
      }
      if (performance.now() - start > QUICK_SEARCH_MS) {
        scheduleEditAhead(true);
        return;
      }
    }
    if (layerDue) repaintChanged(old, p, key, [p.currentStep, p.step2 ?? 0]);
    if (miniDue && minimapChanged(p, miniKey)) {
      st.miniFresh = true;
      markDirty();
    }
  };
  const scheduleEditAhead = (found: boolean) => {
    st.editAhead = afterQueued(() => {
      try {
        editAhead(found);
      } catch (e) {
        // The frame makes the change itself then.
        console.error(e);
      }
    });
  };

  // The tool paths and what lies with them; sets `layerChange`. Null while
  // the first picture of a long program is being painted.
  const staticLayer = (p: ToolpathCanvasProps): Layer | null => {
    const { w, h, view } = st;
    const diffShown = diffShownIn(p);
    const key = layerKey(p);
    const steps: [number, number] = [p.currentStep, p.step2 ?? 0];
    const old = st.layer;
    // A region laid on since the last frame.
    const laid = st.laidOn;
    st.laidOn = null;
    if (laid && old) {
      const d = layerShift(old, view);
      st.layerChange = { x0: laid.x0 + d.x, y0: laid.y0 + d.y, x1: laid.x1 + d.x, y1: laid.y1 + d.y };
    } else st.layerChange = null;
    // A picture in progress is kept only while it would be the right one,
    // its playback steps included (it catches up with steps forward).
    const job = st.job;
    const jobSteps = job?.layer.steps;
    if (job && !(sameKey(job.layer.key, key) && job.layer.view.scale === view.scale && covers(job.layer, view, w, h)
      && jobSteps && forwardFrom(jobSteps, steps, p.viewMode))) {
      dropJob();
    }
    if (old && zoomSettling() && sameKey(old.key, key, SCALE_KEY)) {
      if (!st.settle) st.settle = setTimeout(() => { st.settle = 0; markDirty(); }, ZOOM_SETTLE_MS);
      return old;
    }
    if (old && sameKey(old.key, key) && covers(old, view, w, h)) {
      if (old.steps[0] === steps[0] && old.steps[1] === steps[1]) return old;
      // Playback moving forward: paint just the newly executed moves.
      if (forwardFrom(old.steps, steps, p.viewMode) && !diffShown && st.paths.owner === old && !st.paths.overflowed) {
        const layerView = { scale: old.view.scale, tx: old.view.tx + old.pad, ty: old.view.ty + old.pad };
        const changes = layerChannels(p, layerView, old.canvas.width, old.canvas.height).map(({ moves, options }) => {
          const from = old.steps[options.channel - 1];
          const range = { begin: from, end: options.step };
          return { before: moves, beforeOptions: { ...options, ...range, step: from }, after: moves, afterOptions: { ...options, ...range } };
        }).filter((c) => c.afterOptions.end > c.afterOptions.begin);
        const box = paintAtOnce(st.paths.replace(old.ctx, changes, false));
        old.steps = steps;
        if (box) {
          // Whole pixels: a clip through a pixel would blend the old picture into the new there.
          const d = layerShift(old, view);
          st.layerChange = unionBox(st.layerChange as Box | null, {
            x0: Math.floor(box.x0) + d.x, y0: Math.floor(box.y0) + d.y, x1: Math.ceil(box.x1) + d.x, y1: Math.ceil(box.y1) + d.y,
          });
        }
        return old;
      }
    }
    const pad = Math.ceil(Math.max(w, h) / 2);
    const shifted = { scale: view.scale, tx: view.tx + pad, ty: view.ty + pad };
    const long = isLong(p);
    const editable = long && !diffShown && !st.job && old && covers(old, view, w, h) && old.view.scale === view.scale;
    // The edit's own task makes the change; this frame keeps the last picture.
    if (editable && st.editAhead) return old;
    // An edit of a long program: only what its moves changed.
    if (editable && repaintChanged(old, p, key, steps)) {
      // Made at once: shown in this frame.
      const laid = (st.job ? null : st.laidOn) as Box | null;
      if (laid) {
        st.laidOn = null;
        const d = layerShift(old, view);
        st.layerChange = unionBox(st.layerChange as Box | null, { x0: laid.x0 + d.x, y0: laid.y0 + d.y, x1: laid.x1 + d.x, y1: laid.y1 + d.y });
      }
      return old;
    }
    // A new picture of a long program is painted on a canvas of its own a
    // slice at a time; the last finished one stays drawn until it is done.
    if (!diffShown && long) {
      if (st.job || (st.failedLayer && sameKey(st.failedLayer, key))) return old;
      const { canvas, ctx } = st.spare ?? newSurface();
      st.spare = null;
      // The painting replaces every pixel: a canvas of the right size is not
      // sized again, which would clear it (twice, once a side), about a
      // frame's time in WebKit.
      if (canvas.width !== w + 2 * pad) canvas.width = w + 2 * pad;
      if (canvas.height !== h + 2 * pad) canvas.height = h + 2 * pad;
      const layer: Layer = { canvas, ctx, key, view: { ...view }, pad, steps };
      startLayerJob(layer, paintStatic(ctx, p, shifted, canvas.width, canvas.height, layer, true));
      return old;
    }
    dropJob();
    const { canvas, ctx } = layerSurface(old, false);
    canvas.width = w + 2 * pad;
    canvas.height = h + 2 * pad;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    const layer: Layer = { canvas, ctx, key, view: { ...view }, pad, steps };
    paintAtOnce(paintStatic(ctx, p, shifted, canvas.width, canvas.height, layer));
    st.layer = layer;
    st.layerChange = 'all';
    return st.layer;
  };

  // The background and the grid lines, opaque; null while the wheel turns,
  // when the frame paints them itself rather than stretch thin lines.
  const gridLayer = (p: ToolpathCanvasProps, background: string): Layer | null => {
    const { w, h, view } = st;
    const key = [view.scale, st.light, !!p.showGrid, background];
    const old = st.grid;
    if (old && sameKey(old.key, key) && covers(old, view, w, h)) return old;
    if (zoomSettling()) return null;
    const pad = Math.ceil(Math.max(w, h) / 2);
    const { canvas, ctx } = layerSurface(old, true);
    canvas.width = w + 2 * pad;
    canvas.height = h + 2 * pad;
    paintBackground(ctx, canvas.width, canvas.height, background);
    if (p.showGrid) paintGridLines(ctx, { scale: view.scale, tx: view.tx + pad, ty: view.ty + pad }, canvas.width, canvas.height, st.light);
    st.grid = { canvas, ctx, key, view: { ...view }, pad, steps: [0, 0] };
    return st.grid;
  };

  // The options of the minimap's strokes.
  const minimapOptions = (p: ToolpathCanvasProps) => {
    const hidden = hiddenFor(p);
    return {
      // Box-local: a 148 × 88 canvas puts the minimap's box at (0, 0).
      channel: 1, signs: signs1(p), view: minimapTransform(minimapBounds(p)), w: 148, h: 88, step: p.currentStep,
      stepView: p.viewMode === 'step', hiddenTools: [...hidden.tools], hiddenTypes: [...hidden.types], minimap: true,
    } as const;
  };
  const minimapColour = (s: RasterStyle) => batchColor(s, false);

  // The minimap's picture, rasterised by the core (a long program's strokes
  // all cross its small box) into `raster` (cleared); in steps when `sliced`.
  function* paintMinimapSteps(
    ctx: CanvasRenderingContext2D, p: ToolpathCanvasProps, raster: RasterHandle, sliced = false,
  ): Generator<void, void> {
    ctx.clearRect(0, 0, MINIMAP_W, MINIMAP_H);
    raster.clear();
    const handle = handleOf(p.moves);
    if (!handle) return;
    const o = minimapOptions(p);
    if (sliced) yield* addInSteps(raster, handle, o, minimapColour);
    else raster.add(handle, o, 1, minimapColour);
    raster.takeChanged();
    ctx.putImageData(raster.compose({ x0: 0, y0: 0, x1: MINIMAP_W, y1: MINIMAP_H }), 0, 0);
  }

  // The minimap of new moves of the same key otherwise, by taking the
  // changed moves away from its raster and adding the new ones. False when
  // only a whole painting gives the right picture.
  const minimapChanged = (p: ToolpathCanvasProps, key: unknown[]): boolean => {
    const old = st.mini;
    if (!old?.raster || old.key[0] === key[0] || !sameKey(old.key, key, 0)) return false;
    const before = old.key[0] as ViewMove[];
    const held = st.handles.get(before);
    if (!held || p.moves.length === 0) return false;
    const now = handleOf(p.moves);
    const c = changeOf(held, now);
    const o = minimapOptions(p);
    if (o.stepView && c.begin < o.step) return false;
    if (c.oldEnd - c.begin + c.newEnd - c.begin > MAX_REGION_MOVES) return false;
    old.raster.add(held, { ...o, begin: c.begin, end: c.oldEnd }, -1, minimapColour);
    old.raster.add(now, { ...o, begin: c.begin, end: c.newEnd }, 1, minimapColour);
    if (old.raster.takeChanged()) {
      old.canvas.getContext('2d')!.putImageData(old.raster.compose({ x0: 0, y0: 0, x1: MINIMAP_W, y1: MINIMAP_H }), 0, 0);
    }
    old.key = key;
    pruneToShown();
    return true;
  };

  // Calls off the minimap in progress; its canvas becomes the spare.
  const dropMiniJob = () => {
    const job = st.miniJob;
    if (!job) return;
    job.run.cancel();
    job.raster.free();
    st.miniSpare = job.canvas;
    st.miniJob = null;
  };

  // What the minimap shows; the box by value: each new result brings a new one, mostly the same.
  const minimapKey = (p: ToolpathCanvasProps): unknown[] => {
    const b = p.bounds;
    return [
      p.moves, b?.minX, b?.maxX, b?.minZ, b?.maxZ, p.hiddenTools, p.hiddenTypes, p.k1XSign, p.k1ZSign, p.viewMode,
      p.viewMode === 'step' ? p.currentStep : 0,
    ];
  };
  // The minimap's content; null while the first one of a long program is
  // painted. A long program's new minimap is painted on a canvas of its own
  // a slice at a time; the last finished one stays drawn until it is done.
  const minimapLayer = (p: ToolpathCanvasProps): HTMLCanvasElement | null => {
    const key = minimapKey(p);
    st.miniChanged = false;
    if (st.mini && sameKey(st.mini.key, key)) {
      st.miniChanged = st.miniFresh;
      st.miniFresh = false;
      return st.mini.canvas;
    }
    const job = st.miniJob;
    if (job && !sameKey(job.key, key)) dropMiniJob();
    if (!st.miniJob && st.mini && st.editAhead) return st.mini.canvas;
    if (!st.miniJob && minimapChanged(p, key)) {
      st.miniChanged = true;
      return st.mini!.canvas;
    }
    if (p.moves.length >= PROGRESSIVE_MOVES) {
      if (st.miniJob || (st.failedMini && sameKey(st.failedMini, key))) return st.mini?.canvas ?? null;
      // The minimap before the last one's canvas: a new canvas's first
      // drawing took 30 ms in WebKit.
      const canvas = st.miniSpare ?? document.createElement('canvas');
      st.miniSpare = null;
      if (canvas.width !== 140) canvas.width = 140;
      if (canvas.height !== 80) canvas.height = 80;
      const ctx = canvas.getContext('2d')!;
      const raster = new RasterHandle(MINIMAP_W, MINIMAP_H);
      st.miniJob = {
        canvas, key, raster,
        run: startPaintJob(paintMinimapSteps(ctx, p, raster, true), () => {
          st.miniJob = null;
          st.mini?.raster?.free();
          if (st.mini) st.miniSpare = st.mini.canvas;
          st.mini = { canvas, key, raster };
          pruneToShown();
          // The frame that draws it repaints the minimap's box.
          st.miniFresh = true;
          markDirty();
        }, {
          clock: pacedTimeoutClock,
          onError: (e) => {
            st.miniJob = null;
            raster.free();
            st.miniSpare = canvas;
            st.failedMini = key;
            console.error(e);
          },
        }),
      };
      return st.mini?.canvas ?? null;
    }
    const canvas = st.mini?.canvas ?? document.createElement('canvas');
    canvas.width = 140;
    canvas.height = 80;
    const raster = st.mini?.raster ?? new RasterHandle(MINIMAP_W, MINIMAP_H);
    paintAtOnce(paintMinimapSteps(canvas.getContext('2d')!, p, raster));
    st.mini = { canvas, key, raster };
    st.miniChanged = true;
    return canvas;
  };

  // Everything the frame paints that is not playback; equal keys mean the
  // pixels outside the moving sprites are unchanged.
  const frameInputs = (p: ToolpathCanvasProps, background: string): unknown[] => {
    const key: unknown[] = [
      st.w, st.h, st.view.scale, st.view.tx, st.view.ty, st.light, background, st.hovered?.index, st.hovered?.channel,
      st.moveSnap, st.drawSnap, st.raw, st.points, st.measurement, st.layer, st.grid, tRef.current,
    ];
    for (const name of Object.keys(p) as (keyof ToolpathCanvasProps)[]) {
      const v = p[name];
      if (!PLAYBACK_PROPS.has(name) && !EDIT_PROPS.has(name) && typeof v !== 'function') key.push(name, v);
    }
    return key;
  };

  // The moves and markers drawn over the layers, in order.
  const frameSprites = (p: ToolpathCanvasProps) => {
    const { view } = st;
    const light = st.light;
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
      const hov = st.hovered && st.hovered.channel === ch ? st.hovered.index : -1;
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
      [1, p.moves, p.currentStep, p.k1WaitingFor, signs1(p), progress.p1, '#facc15', tRef.current('k1Name') ?? 'K1'],
      [2, m2, p.step2 ?? 0, p.k2WaitingFor, signs2(p), progress.p2, '#b388ff', tRef.current('k2Name') ?? 'K2'],
    ];
    for (const [ch, moves, step, wait, signs, prog, color, name] of marks) {
      if (hc.has(ch) || moves.length === 0) continue;
      const waitingNow = wait != null;
      const at = toolMarkerStep(moves.length, step, waitingNow);
      const pos = positionOnMove(moves, at, waitingNow ? 0 : prog, signs);
      const s = toScreen(pos.z, pos.x, view);
      const sprite = toolMarkerSprite({
        px: s.px, py: s.py, color, label: name + toolMarkerTail(moves, at), waitCode: waitingNow ? wait! : null, blink: st.blink,
      });
      markers.push(sprite);
    }
    return { layered, markers };
  };

  const paintFrame = () => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const p = propsRef.current;
    const { w, h, view } = st;
    // A new size clears the canvas.
    let whole = false;
    if (canvas.width !== w) {
      canvas.width = w;
      whole = true;
    }
    if (canvas.height !== h) {
      canvas.height = h;
      whole = true;
    }
    const ctx = canvas.getContext('2d', { alpha: false });
    if (!ctx) return;
    const light = st.light;
    const m2 = moves2Of(p);
    ctx.setLineDash([]);
    const background = canvasBackground();
    if (p.moves.length === 0 && m2.length === 0 && !p.hideEmptyHint) {
      paintBackground(ctx, w, h, background);
      paintEmptyHint(ctx, w, h);
      st.frameKey = null;
      return;
    }
    const grid = gridLayer(p, background);
    const layer = staticLayer(p);
    if (p.moves.length + m2.length >= PROGRESSIVE_MOVES) prepareAhead();
    const mini = minimapLayer(p);
    const sprites = frameSprites(p);
    const key = frameInputs(p, background);

    // Only the playback moved, or an edit changed the moves: repaint the
    // boxes of the sprites that changed (where they were and where they
    // are), of the pixels newly laid on the path layer and of a repainted
    // minimap. Measuring and picking draw across the canvas, so they always
    // repaint it whole.
    let boxes: Box[] | null = null;
    const partial = !whole && !p.measureActive && !pickMode(p) && st.frameKey && sameKey(st.frameKey, key) && st.layerChange !== 'all';
    const shown = [...sprites.layered, ...sprites.markers];
    if (partial) {
      const was = st.sprites.map((s) => s.sig).join('|');
      const now = shown.map((s) => s.sig).join('|');
      const dirty: (Box | null)[] = [];
      if (was !== now) for (const s of [...st.sprites, ...shown]) dirty.push(s.box);
      dirty.push(st.layerChange as Box | null);
      // The minimap's view rectangle follows the box too.
      if (st.miniChanged || !sameBounds(st.frameBounds, p.bounds)) dirty.push(minimapBox(w, h));
      boxes = frameBoxes(dirty, overBoxes(p, sprites, w, h), w, h);
    }
    st.frameKey = key;
    st.frameBounds = p.bounds;
    st.sprites = shown;
    if (boxes && boxes.length === 0) return;

    const labels = p.showGrid ? gridLabels(view, w, h) : null;
    const row = centreLineRow(view, h);
    // What lies under the sprites: the background and grid, their labels,
    // the centre line, the tool paths and the banners.
    const paintBase = (c: CanvasRenderingContext2D) => {
      if (grid) drawLayer(c, grid, view);
      else {
        paintBackground(c, w, h, background);
        if (p.showGrid) paintGridLines(c, view, w, h, light);
      }
      if (labels) paintGridLabels(c, labels, h, light);
      paintCentreLine(c, view, w, h, light, row);
      if (layer) drawLayer(c, layer, view);
      paintBanners(c, p, w);
    };
    // The rest, in order; within `box` only what reaches into it.
    const paintOver = (c: CanvasRenderingContext2D, box: Box | null) => {
      const meets = (b: Box | null) => !box || reachesInto(b, box);
      for (const s of sprites.layered) if (meets(s.box)) s.draw(c);
      if (diffLegendShown(p) && meets(DIFF_LEGEND_BOX(w))) paintDiffLegend(c, w);
      for (const s of sprites.markers) if (meets(s.box)) s.draw(c);
      if (!box) paintMeasuring(c, p);
      if (meets(minimapBox(w, h))) paintMinimap(c, w, h, mini, view, minimapCanvasTransform(minimapBounds(p), w, h));
      if (meets(ZOOM_LABEL_BOX(w))) paintZoomLabel(c, w, zoomLabel(view.scale));
    };
    if (!boxes) {
      paintBase(ctx);
      paintOver(ctx, null);
      st.baseValid = false;
      return;
    }
    // The browser copies every canvas pixel an operation may touch to the
    // window, whatever the clip, so a partial frame copies the boxes from a
    // picture of what lies under the sprites and draws only the sprites
    // that reach into them.
    const base = baseSurface(w, h);
    if (!st.baseValid) {
      paintBase(base);
      st.baseValid = true;
    } else if (st.layerChange) {
      const c = st.layerChange as Box;
      base.save();
      base.beginPath();
      base.rect(c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
      base.clip();
      paintBase(base);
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
      paintOver(ctx, b);
      ctx.restore();
    }
  };

  const paintFailure = (e: unknown) => {
    st.frameKey = null;
    st.baseValid = false;
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext('2d', { alpha: false });
    if (!canvas || !ctx) return;
    try {
      paintBackground(ctx, canvas.width, canvas.height, canvasBackground());
      const error = e instanceof Error ? e.message : String(e);
      paintFailureText(ctx, canvas.width, canvas.height, fillPlaceholders(tRef.current('viewPaintFailed'), { error }));
    } catch {
      // Nothing more to show.
    }
  };

  // The view-sized picture behind partial frames, opaque like the canvas.
  const baseSurface = (w: number, h: number): CanvasRenderingContext2D => {
    if (!st.base) st.base = document.createElement('canvas').getContext('2d', { alpha: false })!;
    const c = st.base.canvas;
    if (c.width !== w || c.height !== h) {
      c.width = w;
      c.height = h;
      st.baseValid = false;
    }
    return st.base;
  };

  const paintBanners = (ctx: CanvasRenderingContext2D, p: ToolpathCanvasProps, w: number) => {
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
  };

  const paintMove = (
    ctx: CanvasRenderingContext2D, m: ViewMove, signs: ChannelSigns, view: ViewTransform, color: string, width: number, dashed: boolean,
  ) => moveSprite(m, view, color, width, dashed, signs).draw(ctx);

  const paintMeasuring = (ctx: CanvasRenderingContext2D, p: ToolpathCanvasProps) => {
    const view = st.view;
    if (p.measureActive) {
      const snap = st.moveSnap;
      if (snap) {
        const list = snap.channel === 2 ? moves2Of(p) : p.moves;
        const m = list[snap.entityId];
        if (m) paintMove(ctx, m, snap.channel === 2 ? signs2(p) : signs1(p), view, 'rgba(34,211,238,0.85)', 2.5, false);
      }
      const pts = st.points;
      const second = pts.length === 2 ? pts[1] : pts.length === 1 ? (snap ? { z: snap.z, x: snap.x } : st.raw) : null;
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
    if (p.dxfZeroSetMode != null && st.drawSnap) {
      const s = toScreen(st.drawSnap.z, st.drawSnap.x, view);
      drawSnapMarker(ctx, s.px, s.py, st.drawSnap.type, '#00E5FF');
    }
  };

  // Repaint at most once per display frame, and only when something changed.
  useEffect(() => {
    let raf = 0;
    const loop = () => {
      raf = requestAnimationFrame(loop);
      try {
        syncIndexes();
        runSnapQuery();
      } catch (e) {
        // A failed index or snap query must not stop the loop either.
        console.error(e);
        return;
      }
      if (!st.dirty) return;
      st.dirty = false;
      try {
        paintFrame();
        st.paintFailed = false;
      } catch (e) {
        // A failed frame must not stop the loop, nor leave the last picture
        // or a black canvas: it shows an empty view that says so, and the
        // next change repaints it whole.
        if (!st.paintFailed) console.error(e);
        st.paintFailed = true;
        paintFailure(e);
      }
    };
    raf = requestAnimationFrame(loop);
    return () => {
      cancelAnimationFrame(raf);
      dropJob();
      dropMiniJob();
      st.mini?.raster?.free();
      st.mini = null;
    };
  }, []);

  // Wheel zoom needs a non-passive listener to keep the page from scrolling.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const r = canvas.getBoundingClientRect();
      st.view = zoomAt(st.view, e.clientX - r.left, e.clientY - r.top, e.deltaY < 0 ? WHEEL_FACTOR : 1 / WHEEL_FACTOR);
      st.lastWheel = performance.now();
      markDirty();
    };
    canvas.addEventListener('wheel', onWheel, { passive: false });
    return () => canvas.removeEventListener('wheel', onWheel);
  }, []);

  // ---- pointer input ----
  const local = (e: MouseEvent) => {
    const r = canvasRef.current!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
  const setCursor = (c: string) => {
    if (canvasRef.current) canvasRef.current.style.cursor = c;
  };
  const hitAt = (x: number, y: number, tolerance: number) => {
    const p = propsRef.current;
    return hitTestStored(x, y, handleOf(p.moves), handleOf(moves2Of(p)), st.view, hiddenFor(p), signs1(p), signs2(p), tolerance);
  };

  const onMouseDown = (e: MouseEvent) => {
    const { x, y } = local(e);
    st.downX = x;
    if (e.button === 0 || e.button === 1) {
      st.drag = { x, y, tx: st.view.tx, ty: st.view.ty };
      setCursor('grabbing');
    }
  };

  const onMouseMove = (e: MouseEvent) => {
    const p = propsRef.current;
    const { x, y } = local(e);
    if (st.drag) {
      st.view = { scale: st.view.scale, tx: st.drag.tx + x - st.drag.x, ty: st.drag.ty + y - st.drag.y };
      markDirty();
      return;
    }
    if (p.measureActive || pickMode(p)) {
      st.pointer = { x, y };
      if (st.hovered) {
        st.hovered = null;
        markDirty();
      }
      if (pickMode(p)) setCursor('crosshair');
      return;
    }
    const hit = hitAt(x, y, HOVER_TOLERANCE);
    const old = st.hovered;
    if ((hit?.index ?? -1) !== (old?.index ?? -1) || hit?.channel !== old?.channel) {
      st.hovered = hit;
      markDirty();
    }
    setCursor(hit ? 'pointer' : 'crosshair');
    if (hit) {
      const m = (hit.channel === 2 ? moves2Of(p) : p.moves)[hit.index];
      const name = tRef.current(hit.channel === 2 ? 'k2Name' : 'k1Name') ?? '';
      setTooltip({ x: x + 14, y: y - 8, text: name + moveTooltipTail(m) });
    } else if (p.showCoords) {
      setTooltip({ x: x + 14, y: y - 8, text: coordsTooltip(toWorld(x, y, st.view)) });
    } else {
      setTooltip(null);
    }
  };

  // The drawing element under the pointer. Snap targets favour ends, so at
  // the full radius a short element loses to its neighbour's end (and a
  // picked neighbour would be dropped): the target found at the smallest
  // radius lies on the element nearest the pointer.
  const entityUnder = (world: { z: number; x: number }): number | null => {
    const index = st.pickIndex?.index;
    if (!index) return null;
    for (let px = 1; px <= HOVER_TOLERANCE; px++) {
      const s = index.find(world.z, world.x, px / st.view.scale);
      if (s) return s.entityId;
    }
    return null;
  };

  const click = (x: number, y: number) => {
    const p = propsRef.current;
    const moved = minimapClick(minimapBounds(p), st.view, st.w, st.h, x, y);
    if (moved) {
      st.view = moved;
      markDirty();
      return;
    }
    // A click may come before the frame's snap query has run.
    runSnapQuery();
    const world = toWorld(x, y, st.view);
    if (p.dxfZeroSetMode != null && p.onDxfZeroClick) {
      const n = p.dxfZeroSetMode;
      const overlay = n === 2 ? p.dxfOverlay2 : p.dxfOverlay1;
      if (!overlay) return;
      const pt = st.drawSnap ?? world;
      const d = overlayInverse(overlay, pt.z, pt.x);
      p.onDxfZeroClick(n, d.x, d.y);
      return;
    }
    if (p.camSelectMode != null && p.onCamEntityClick) {
      const id = entityUnder(world);
      if (id != null) p.onCamEntityClick(id);
      return;
    }
    if (p.camStartPickMode && p.onCamStartPick) {
      const pt = st.drawSnap ?? world;
      p.onCamStartPick(pt.z, pt.x);
      return;
    }
    if (p.measureActive) {
      const s = st.moveSnap;
      const pt: PlacedPoint = s ? { z: s.z, x: s.x, snapType: s.type, entityId: s.entityId, channel: s.channel } : world;
      if (st.points.length >= 2) {
        st.points = [pt];
        st.measurement = null;
        setReadout(null);
        p.onMeasure(null);
      } else {
        st.points = [...st.points, pt];
        if (st.points.length === 2) {
          st.measurement = makeMeasurement(st.points[0], st.points[1], false);
          setReadout(st.measurement);
          p.onMeasure(st.measurement);
        }
      }
      markDirty();
      return;
    }
    const hit = hitAt(x, y, HOVER_TOLERANCE);
    if (hit) {
      const m = (hit.channel === 2 ? moves2Of(p) : p.moves)[hit.index];
      p.onMoveSelect(hit.index, m.lineNumber, hit.channel);
    } else {
      p.onMoveSelect(null);
    }
  };

  const onMouseUp = (e: MouseEvent) => {
    const { x, y } = local(e);
    const wasDrag = st.drag !== null;
    st.drag = null;
    setCursor('crosshair');
    // Only horizontal travel tells a pan from a click.
    if (wasDrag && Math.abs(x - st.downX) <= 4 && e.button === 0) click(x, y);
  };

  const onMouseLeave = () => {
    st.drag = null;
    st.hovered = null;
    st.moveSnap = null;
    st.drawSnap = null;
    st.raw = null;
    st.pointer = null;
    setTooltip(null);
    setCursor('crosshair');
    markDirty();
  };

  const onContextMenu = (e: MouseEvent) => {
    const p = propsRef.current;
    if (!p.onCanvasContextMenu) return;
    e.preventDefault();
    const { x, y } = local(e);
    const hit = hitAt(x, y, CONTEXT_TOLERANCE);
    const m = hit ? (hit.channel === 2 ? moves2Of(p) : p.moves)[hit.index] : null;
    p.onCanvasContextMenu(e.clientX, e.clientY, hit && m ? { lineNumber: m.lineNumber, channel: hit.channel } : null);
  };

  const onKey = (e: KeyboardEvent) => {
    const p = propsRef.current;
    if (e.key === 'Escape' && p.measureActive && !pickMode(p)) {
      st.points = [];
      st.moveSnap = null;
      st.raw = null;
      st.measurement = null;
      setReadout(null);
      setTooltip(null);
      p.onMeasure(null);
      markDirty();
      return;
    }
    p.onKeyDown?.(e);
  };

  // Keep the handles of replaced move lists from piling up in the core.
  useEffect(() => {
    // A picture in progress of replaced moves would need their handles again.
    const job = st.job;
    if (job && (job.layer.key[2] !== props.moves || job.layer.key[3] !== moves2Of(props))) dropJob();
    if (st.miniJob && st.miniJob.key[0] !== props.moves) dropMiniJob();
    pruneToShown();
  }, [props.moves, props.moves2]);

  const texts = readout && props.measureActive ? measurementTexts(readout) : null;
  return (
    <div ref={boxRef} style={{ position: 'relative', width: '100%', height: '100%', minHeight: '300px' }}>
      <canvas
        ref={canvasRef}
        width={size.w}
        height={size.h}
        tabIndex={0}
        style={{ display: 'block', cursor: 'crosshair', outline: 'none' }}
        onMouseDown={onMouseDown}
        onMouseMove={onMouseMove}
        onMouseUp={onMouseUp}
        onMouseLeave={onMouseLeave}
        onContextMenu={onContextMenu}
        onKeyDown={onKey}
      />
      {tooltip && (
        <div
          style={{
            position: 'absolute', left: `${tooltip.x}px`, top: `${tooltip.y}px`,
            background: 'rgba(10,10,20,0.88)', border: '1px solid #2d2d4a', borderRadius: '4px', padding: '2px 6px',
            font: '10px monospace', color: '#9090c0', whiteSpace: 'nowrap', pointerEvents: 'none',
          }}
        >
          {tooltip.text}
        </div>
      )}
      {texts && readout && (
        <div
          style={{
            position: 'absolute', left: '50%', bottom: '48px', transform: 'translateX(-50%)', display: 'flex', gap: '10px',
            alignItems: 'baseline', padding: '6px 12px', font: '14px monospace', background: 'rgba(9,11,20,0.95)',
            border: '2px solid rgba(34,211,238,0.7)', borderRadius: '6px', pointerEvents: 'none', whiteSpace: 'nowrap',
          }}
        >
          <span style={{ color: MEASURE }}>ΔZ <span style={{ color: '#fff', fontSize: '15px' }}>{texts.dz}</span></span>
          <span style={{ color: MEASURE }}>{t('measureDxRadius') ?? 'ΔX'} <span style={{ color: '#fff', fontSize: '15px' }}>{texts.dx}</span></span>
          <span style={{ color: '#9090c0' }}>|</span>
          <span style={{ color: '#9090c0' }}>dist <span style={{ color: '#fff', fontSize: '15px' }}>{texts.dist}</span></span>
          <span style={{ color: '#9090c0' }}>∠ <span style={{ color: '#fff', fontSize: '15px' }}>{texts.angle}</span></span>
          {readout.live && <span style={{ color: '#facc15', fontVariant: 'small-caps', opacity: 0.8 }}>live</span>}
        </div>
      )}
    </div>
  );
}

export const ToolpathCanvas = memo(forwardRef<ToolpathCanvasHandle, ToolpathCanvasProps>(Canvas));
