// The lathe view's core: transform, fits, grid, tool position, texts, hit
// testing, snapping, measuring and the batched strokes of the canvas.
import { callCore, coreModule, CoreError, type CoreModule } from './runtime';
import type { DxfOverlay } from './drawing';

export interface ViewTransform {
  scale: number;
  tx: number;
  ty: number;
}
/** A point of the drawing plane (a channel point after its ChannelTransform); x is a radius. */
export interface DrawnPoint {
  z: number;
  x: number;
}
export interface ScreenPoint {
  px: number;
  py: number;
}
export interface FitBox {
  minZ: number;
  maxZ: number;
  minX: number;
  maxX: number;
}
/** A channel's placement on the drawing plane. */
export interface ChannelSigns {
  xSign: number;
  zSign: number;
  zAdd?: number;
}
export type ViewMoveType = 'G0' | 'G1' | 'G2' | 'G3' | 'G4' | 'G28';
/** The fields of a Move the view reads (`type` is one of ViewMoveType). */
export interface ViewMove {
  type: string;
  from: { x: number; z: number };
  to: { x: number; z: number };
  clockwise: boolean;
  toolIndex: number;
  lineNumber: number;
  center?: { x: number; z: number } | null;
  radius?: number | null;
}

export const FIT_MARGIN = 60;
export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 3000;
export const WHEEL_FACTOR = 1.12;
export const HOVER_TOLERANCE = 10;
export const CONTEXT_TOLERANCE = 25;
export const MINIMAP_W = 140;
export const MINIMAP_H = 80;

// toScreen and toWorld run for every point the canvas places, so they are
// written out here rather than crossing into the core each time; the core's
// exports of the same names give the same numbers (see view.test.ts).
export function toScreen(z: number, x: number, t: ViewTransform): ScreenPoint {
  return { px: z * t.scale + t.tx, py: -x * t.scale + t.ty };
}
export function toWorld(px: number, py: number, t: ViewTransform): DrawnPoint {
  return { z: (px - t.tx) / t.scale, x: -(py - t.ty) / t.scale };
}

// Interface of the core's view module (only the tests call it so far).
export const fitView = (
  minZ: number, maxZ: number, minX: number, maxX: number, w: number, h: number, margin = FIT_MARGIN,
): ViewTransform => callCore<ViewTransform>('fitView', [minZ, maxZ, minX, maxX, w, h, margin]);
export const fitBox = (b: FitBox, w: number, h: number, margin = FIT_MARGIN): ViewTransform =>
  fitView(b.minZ, b.maxZ, b.minX, b.maxX, w, h, margin);
export const zoomAt = (t: ViewTransform, cx: number, cy: number, factor: number, min = ZOOM_MIN, max = ZOOM_MAX) =>
  callCore<ViewTransform>('zoomAt', [t, cx, cy, factor, min, max]);
export const zoomLabel = (scale: number): string => callCore<string>('zoomLabel', [scale]);
export const centreOn = (t: ViewTransform, z: number, x: number, w: number, h: number) =>
  callCore<ViewTransform>('centreOn', [t, z, x, w, h]);

export const channelFitBox = (moves: readonly ViewMove[], xSign = 1, zSign = 1, zAdd = 0): FitBox | null =>
  callCore<FitBox | null>('channelFitBox', [moves, xSign, zSign, zAdd]);
// Exported for its tests, which check it alone; in the page only `boxOf` calls it.
/** Box of the G1, G2 and G3 moves (the K1 and K2 fits). */
export const cuttingFitBox = (moves: readonly ViewMove[], signs: ChannelSigns): FitBox | null =>
  callCore<FitBox | null>('cuttingFitBox', [moves, signs]);
// Exported for its tests, which check it alone; in the page only `cuttingFitBoxStored` calls it.
export const workpieceFitBox = (
  moves1: readonly ViewMove[], signs1: ChannelSigns, moves2: readonly ViewMove[], signs2: ChannelSigns,
): FitBox | null => callCore<FitBox | null>('workpieceFitBox', [moves1, signs1, moves2, signs2]);
/**
 * An overlay as the core takes it: a drawing kept in the module crosses as its
 * handle with the placement and visible layers, never entity by entity.
 */
export function dxfOverlayArg(overlay: unknown): unknown {
  const o = overlay as { dxf?: { handle?: number } } | null | undefined;
  if (!o || typeof o !== 'object' || o.dxf?.handle == null) return overlay ?? null;
  return { ...o, dxf: { handle: o.dxf.handle } };
}
/** Overlays are DxfOverlay records; infinite bound sides may be passed as Infinity. */
export const dxfFitBox = (overlay1: unknown, overlay2: unknown, bounds: FitBox): FitBox | null =>
  callCore<FitBox | null>('dxfFitBox', [dxfOverlayArg(overlay1), dxfOverlayArg(overlay2), finiteOrName(bounds)]);

export const minimapTransform = (bounds: FitBox): ViewTransform =>
  callCore<ViewTransform>('minimapTransform', [finiteOrName(bounds)]);
/** The minimap transform placed on a w × h canvas, for drawing. */
export const minimapCanvasTransform = (bounds: FitBox, w: number, h: number): ViewTransform =>
  callCore<ViewTransform>('minimapCanvasTransform', [finiteOrName(bounds), w, h]);
/** The view centred on the point under a click inside the minimap, or null outside it. */
export const minimapClick = (bounds: FitBox, view: ViewTransform, w: number, h: number, px: number, py: number) =>
  callCore<ViewTransform | null>('minimapClick', [finiteOrName(bounds), view, w, h, px, py]);
export const minimapOrigin = (w: number, h: number): ScreenPoint => ({ px: w - 148, py: h - 88 });

export interface GridSteps {
  coarse: number;
  fine: number;
}
export interface GridLines {
  zs: number[];
  xs: number[];
}
export interface GridLabel {
  text: string;
  value: number;
  pixel: number;
}
export const gridSteps = (scale: number): GridSteps => callCore<GridSteps>('gridSteps', [scale]);
export const gridLines = (t: ViewTransform, w: number, h: number, step: number): GridLines =>
  callCore<GridLines>('gridLines', [t, w, h, step]);
/** Labels of the coarse lines: z under vertical lines, "Ø" + diameter beside horizontal ones. */
export const gridLabels = (t: ViewTransform, w: number, h: number): { z: GridLabel[]; x: GridLabel[] } =>
  callCore('gridLabels', [t, w, h]);
export const centreLineRow = (t: ViewTransform, h: number): number | null => callCore('centreLineRow', [t, h]);

/** Whether a move's arc runs anticlockwise on screen (shared by drawing, hit testing and snapping). */
export const arcAnticlockwiseOnScreen = (clockwise: boolean, xSign: number, zSign: number): boolean =>
  callCore<boolean>('arcAnticlockwiseOnScreen', [clockwise, xSign, zSign]);

/** Drawn tool position after `step` moves and `fraction` of the next. */
export function positionOnMove(
  moves: readonly ViewMove[], step: number, fraction: number, signs: ChannelSigns,
): DrawnPoint {
  // Only one or two moves decide the answer; hand over just those.
  const n = moves.length;
  let part: ViewMove[];
  let s: number;
  if (n === 0) return { z: 0, x: 0 };
  if (step <= 0) {
    part = [moves[0]];
    s = 0;
  } else if (fraction <= 0 || step >= n) {
    part = [moves[Math.min(step, n) - 1]];
    s = 1;
  } else {
    part = [moves[step - 1], moves[step]];
    s = 1;
  }
  return callCore<DrawnPoint>('positionOnMove', [part, s, fraction, signs]);
}

/** Tooltip text after the channel name: " G1  Z-20.000  X50.000  L25.00mm". */
export const moveTooltipTail = (move: ViewMove): string => callCore<string>('moveTooltipTail', [move]);
/** Pointer coordinates "Z… X…" (X as a diameter). */
export const coordsTooltip = (p: DrawnPoint): string => callCore<string>('coordsTooltip', [p]);
/** Tool marker label after the channel name: " X50.000 Z5.000". */
export function toolMarkerTail(moves: readonly ViewMove[], step: number): string {
  if (moves.length === 0) return '';
  if (step <= 0) return callCore<string>('toolMarkerTail', [[moves[0]], 0]);
  return callCore<string>('toolMarkerTail', [[moves[Math.min(step, moves.length) - 1]], 1]);
}
/** Step at which the tool marker stands (the end of the move that reached the sync point while waiting). */
export const toolMarkerStep = (count: number, step: number, waiting: boolean): number =>
  waiting ? Math.min(step + 1, count) : step;

export interface Hit {
  index: number;
  channel: 1 | 2;
}
// Interface of the core's view module (only the tests call it so far).
/** Hit test over whole move lists as JSON; the canvas uses `MovesHandle` and `hitTestStored`. */
export const hitTestMove = (
  px: number, py: number, moves1: readonly ViewMove[], moves2: readonly ViewMove[], t: ViewTransform,
  hiddenTools: Iterable<number>, hiddenTypes: Iterable<string>, hiddenChannels: Iterable<number>,
  k2XSign: number, k2ZAdd: number, k1XSign: number, k1ZSign: number, k2ZSign: number, tolerance = HOVER_TOLERANCE,
): Hit | null =>
  callCore<Hit | null>('hitTestMove', [
    px, py, moves1, moves2, t, [...hiddenTools], [...hiddenTypes], [...hiddenChannels],
    k2XSign, k2ZAdd, k1XSign, k1ZSign, k2ZSign, tolerance,
  ]);

export type SnapType = 'endpoint' | 'intersection' | 'midpoint' | 'center' | 'quadrant' | 'nearest';
export const SNAP_TYPES: readonly SnapType[] = ['endpoint', 'intersection', 'midpoint', 'center', 'quadrant', 'nearest'];
export const MOVE_TYPES: readonly ViewMoveType[] = ['G0', 'G1', 'G2', 'G3', 'G4', 'G28'];
export interface SnapResult {
  z: number;
  x: number;
  type: SnapType;
  entityId: number;
  channel: 1 | 2;
  entityType: ViewMoveType;
  dist: number;
}
export const describeSnap = (s: SnapResult): string => callCore<string>('describeSnap', [s]);

export interface Measurement {
  from: DrawnPoint;
  to: DrawnPoint;
  dz: number;
  dx: number;
  dist: number;
  angleDeg: number;
  live: boolean;
}
export const makeMeasurement = (a: DrawnPoint, b: DrawnPoint, live: boolean): Measurement =>
  callCore<Measurement>('makeMeasurement', [a, b, live]);
/** Values of the read-out: dz, dx, dist with 3 decimals, the angle with 2 and "°". */
export const measurementTexts = (m: Measurement): { dz: string; dx: string; dist: string; angle: string } =>
  callCore('measurementTexts', [m]);

/** Pixel points [px, py, …] of a move's drawn path, or of its part f0..f1. */
export const flattenMove = (move: ViewMove, signs: ChannelSigns, t: ViewTransform, f0 = 0, f1 = 1): number[] =>
  callCore<number[]>('flattenMove', [move, signs, t, f0, f1]);

// ---- moves held in the core, and the calls that run per pointer move or frame ----

interface ViewCore extends CoreModule {
  _vq_view_moves_store(ptr: number, count: number): number;
  _vq_view_moves_store_pipeline(channel: number): number;
  _vq_view_moves_free(id: number): void;
  _vq_view_moves_bytes(id: number, bytes: number): number;
  _vq_view_moves_store_bytes(data: number, count: number): number;
  _vq_view_moves_splice(base: number, begin: number, oldEnd: number, data: number, count: number, lineShift: number): number;
  _vq_view_hit_test(m1: number, m2: number, params: number, tools: number, nTools: number, out: number): number;
  _vq_view_snap_build(m1: number, m2: number, signs: number): number;
  _vq_view_cutting_fit_box(moves: number, signs: number, out: number): number;
  _vq_view_workpiece_fit_box(m1: number, m2: number, signs: number, out: number): number;
  _vq_view_snap_find(index: number, z: number, x: number, radius: number, out: number): number;
  _vq_view_snap_free(index: number): void;
  _vq_view_strokes_build(moves: number, params: number, tools: number, nTools: number, lines: number, nLines: number): number;
  _vq_view_strokes_meta(): number;
  _vq_view_strokes_points(): number;
  _vq_view_strokes_polys(): number;
  _vq_view_strokes_arrows(): number;
  _vq_view_strokes_sizes(out: number): void;
  _vq_view_raster_new(w: number, h: number): number;
  _vq_view_raster_free(raster: number): void;
  _vq_view_raster_clear(raster: number): void;
  _vq_view_raster_clip(raster: number, x0: number, y0: number, x1: number, y1: number): void;
  _vq_view_raster_add(
    raster: number, moves: number, params: number, tools: number, nTools: number, lines: number, nLines: number, sign: number,
  ): number;
  _vq_view_raster_styles(raster: number): number;
  _vq_view_raster_colour(raster: number, style: number, r: number, g: number, b: number, a: number): void;
  _vq_view_raster_changed(raster: number, out: number): number;
  _vq_view_raster_changed_rects(raster: number, out: number, max: number): number;
  _vq_view_raster_compose(raster: number, x0: number, y0: number, x1: number, y1: number): number;
  _vq_view_raster_overflowed(raster: number): number;
  _vq_view_raster_sums(raster: number, bytes: number): number;
  _vq_view_raster_add_sums(raster: number, data: number, bytes: number): number;
  _vq_view_moves_changed(before: number, after: number, out: number): number;
  _vq_view_overlay_new(w: number, h: number): number;
  _vq_view_overlay_free(image: number): void;
  _vq_view_overlay_clear(image: number): void;
  _vq_view_overlay_draw(image: number, drawing: number, placement: number, layerRgb: number, layers: number, view: number): number;
  _vq_view_overlay_box(image: number, out: number): number;
  _vq_view_overlay_pixels(image: number): number;
}
const core = (): ViewCore => coreModule() as ViewCore;

const PACKED_STRIDE = 12;
const TYPE_CODE: Record<ViewMoveType, number> = { G0: 0, G1: 1, G2: 2, G3: 3, G4: 4, G28: 5 };

/** The geometry of a move list as 12 numbers per move, the layout the core stores. */
export function packMoves(moves: readonly ViewMove[]): Float64Array {
  const out = new Float64Array(moves.length * PACKED_STRIDE);
  for (let i = 0; i < moves.length; i++) {
    const m = moves[i];
    const o = i * PACKED_STRIDE;
    const arc = (m.type === 'G2' || m.type === 'G3') && m.center != null && typeof m.radius === 'number';
    out[o] = TYPE_CODE[m.type as ViewMoveType] ?? 1;
    out[o + 1] = m.from.x;
    out[o + 2] = m.from.z;
    out[o + 3] = m.to.x;
    out[o + 4] = m.to.z;
    out[o + 5] = m.clockwise ? 1 : 0;
    out[o + 6] = arc ? 1 : 0;
    out[o + 7] = arc ? m.center!.x : 0;
    out[o + 8] = arc ? m.center!.z : 0;
    out[o + 9] = arc ? m.radius! : 0;
    out[o + 10] = m.toolIndex;
    out[o + 11] = m.lineNumber;
  }
  return out;
}

function withDoubles<T>(mod: ViewCore, values: ArrayLike<number>, use: (ptr: number) => T): T {
  const ptr = mod._malloc(Math.max(8, values.length * 8));
  try {
    new Float64Array(mod.HEAPU8.buffer, ptr, values.length).set(values);
    return use(ptr);
  } finally {
    mod._free(ptr);
  }
}
function withInts<T>(mod: ViewCore, values: ArrayLike<number>, use: (ptr: number) => T): T {
  const ptr = mod._malloc(Math.max(4, values.length * 4));
  try {
    new Int32Array(mod.HEAPU8.buffer, ptr, values.length).set(values);
    return use(ptr);
  } finally {
    mod._free(ptr);
  }
}
function withOut<T>(mod: ViewCore, count: number, use: (ptr: number) => T): [T, Float64Array] {
  const ptr = mod._malloc(count * 8);
  try {
    const r = use(ptr);
    return [r, new Float64Array(mod.HEAPU8.buffer, ptr, count).slice()];
  } finally {
    mod._free(ptr);
  }
}

/** A move list stored in the core; free it when the list is replaced. */
/**
 * Lists made from moves the core holds: the channel whose held moves they
 * still equal, or null once those were replaced.
 */
export const heldMovesSource = new WeakMap<readonly object[], () => 1 | 2 | null>();

export class MovesHandle {
  readonly id: number;
  readonly count: number;
  constructor(moves: readonly ViewMove[]) {
    const mod = core();
    // A list the pipeline handed out is stored from the core's own copy.
    const held = heldMovesSource.get(moves)?.();
    if (held !== undefined && held !== null) {
      this.id = mod._vq_view_moves_store_pipeline(held);
    } else {
      const packed = packMoves(moves);
      this.id = withDoubles(mod, packed, (p) => mod._vq_view_moves_store(p, moves.length));
    }
    if (this.id < 0) throw new CoreError('moves could not be stored');
    this.count = moves.length;
  }
  free(): void {
    core()._vq_view_moves_free(this.id);
  }
  /**
   * The held moves as bytes of this build's own layout, for another instance
   * of the same module (a worker): `MovesHandle.fromBytes` there holds them again.
   */
  bytes(): ArrayBuffer {
    const mod = core();
    const size = mod._malloc(4);
    try {
      const ptr = mod._vq_view_moves_bytes(this.id, size);
      const n = new Int32Array(mod.HEAPU8.buffer, size, 1)[0];
      // A copy by set: WebKit's slice of so long a view took about twice as long.
      const out = new Uint8Array(ptr ? n : 0);
      if (ptr) out.set(mod.HEAPU8.subarray(ptr, ptr + n));
      return out.buffer;
    } finally {
      mod._free(size);
    }
  }
  /** The bytes of moves [begin, end) as `bytes()` gives them, for `spliced` in another instance. */
  bytesOf(begin: number, end: number): ArrayBuffer {
    const mod = core();
    const size = mod._malloc(4);
    try {
      const ptr = mod._vq_view_moves_bytes(this.id, size);
      const n = new Int32Array(mod.HEAPU8.buffer, size, 1)[0];
      const stride = this.count > 0 ? n / this.count : 0;
      const out = new Uint8Array(ptr && end > begin ? (end - begin) * stride : 0);
      if (out.length) out.set(mod.HEAPU8.subarray(ptr + begin * stride, ptr + end * stride));
      return out.buffer;
    } finally {
      mod._free(size);
    }
  }
  /**
   * A new list: `base`'s moves with those the change replaced put in from
   * `bytes` (`bytesOf` of the changed moves in another instance) and the
   * lines of those after shifted, as `changedMoves` found it there.
   */
  static spliced(base: MovesHandle, change: MoveChange, bytes: ArrayBuffer): MovesHandle {
    const mod = core();
    const count = change.newEnd - change.begin;
    const ptr = mod._malloc(Math.max(1, bytes.byteLength));
    if (!ptr) throw new CoreError('out of memory');
    try {
      mod.HEAPU8.set(new Uint8Array(bytes), ptr);
      const id = mod._vq_view_moves_splice(base.id, change.begin, change.oldEnd, ptr, count, change.lineShift);
      if (id < 0) throw new CoreError('moves could not be stored');
      const h = Object.create(MovesHandle.prototype) as { id: number; count: number };
      h.id = id;
      h.count = base.count - (change.oldEnd - change.begin) + count;
      return h as MovesHandle;
    } finally {
      mod._free(ptr);
    }
  }
  /** `count` moves held again from the bytes `bytes()` gave out in an instance of the same module. */
  static fromBytes(bytes: ArrayBuffer, count: number): MovesHandle {
    const mod = core();
    const ptr = mod._malloc(Math.max(1, bytes.byteLength));
    if (!ptr) throw new CoreError('out of memory');
    try {
      mod.HEAPU8.set(new Uint8Array(bytes), ptr);
      const id = mod._vq_view_moves_store_bytes(ptr, count);
      if (id < 0) throw new CoreError('moves could not be stored');
      const h = Object.create(MovesHandle.prototype) as { id: number; count: number };
      h.id = id;
      h.count = count;
      return h as MovesHandle;
    } finally {
      mod._free(ptr);
    }
  }
}
/** Handle 0 stands for an empty list. */
const idOf = (h: MovesHandle | null | undefined): number => (h ? h.id : 0);

export interface HiddenSets {
  tools: Iterable<number>;
  types: Iterable<string>;
  channels: Iterable<number>;
}
const typeMask = (types: Iterable<string>): number => {
  let m = 0;
  for (const t of types) if (t in TYPE_CODE) m |= 1 << TYPE_CODE[t as ViewMoveType];
  return m;
};
const channelMask = (channels: Iterable<number>): number => {
  let m = 0;
  for (const c of channels) if (c === 1 || c === 2) m |= 1 << c;
  return m;
};

export function hitTestStored(
  px: number, py: number, moves1: MovesHandle | null, moves2: MovesHandle | null, t: ViewTransform,
  hidden: HiddenSets, k1: ChannelSigns, k2: ChannelSigns, tolerance = HOVER_TOLERANCE,
): Hit | null {
  const mod = core();
  const params = [
    k1.xSign, k1.zSign, k2.xSign, k2.zSign, k2.zAdd ?? 0, t.scale, t.tx, t.ty, px, py, tolerance,
    typeMask(hidden.types), channelMask(hidden.channels),
  ];
  const tools = [...hidden.tools];
  const [found, out] = withOut(mod, 2, (o) =>
    withDoubles(mod, params, (p) => withInts(mod, tools, (tp) => mod._vq_view_hit_test(idOf(moves1), idOf(moves2), p, tp, tools.length, o))),
  );
  return found ? { index: out[0], channel: out[1] as 1 | 2 } : null;
}

const signWords = (s: ChannelSigns): number[] => [s.xSign, s.zSign, s.zAdd ?? 0];
const boxOf = ([found, o]: [number, Float64Array]): FitBox | null =>
  found ? { minZ: o[0], maxZ: o[1], minX: o[2], maxX: o[3] } : null;

/** cuttingFitBox over moves stored in the core: a fit costs no copy of the list. */
export function cuttingFitBoxStored(moves: MovesHandle | null, signs: ChannelSigns): FitBox | null {
  const mod = core();
  return boxOf(withOut(mod, 4, (o) => withDoubles(mod, signWords(signs), (p) => mod._vq_view_cutting_fit_box(idOf(moves), p, o))));
}
/** workpieceFitBox over moves stored in the core. */
export function workpieceFitBoxStored(
  moves1: MovesHandle | null, signs1: ChannelSigns, moves2: MovesHandle | null, signs2: ChannelSigns,
): FitBox | null {
  const mod = core();
  const s = [...signWords(signs1), ...signWords(signs2)];
  return boxOf(withOut(mod, 4, (o) => withDoubles(mod, s, (p) => mod._vq_view_workpiece_fit_box(idOf(moves1), idOf(moves2), p, o))));
}

/** A snap index held in the core: built once per input change, queried per pointer frame. */
export class SnapIndexHandle {
  private constructor(readonly id: number) {}
  static forMoves(moves1: MovesHandle | null, moves2: MovesHandle | null, k1: ChannelSigns, k2: ChannelSigns) {
    const mod = core();
    const id = withDoubles(mod, [k1.xSign, k1.zSign, k2.xSign, k2.zSign, k2.zAdd ?? 0], (p) =>
      mod._vq_view_snap_build(idOf(moves1), idOf(moves2), p),
    );
    if (id < 0) throw new CoreError('snap index could not be built');
    return new SnapIndexHandle(id);
  }
  /** The overlay is a DxfOverlay record; only its visible layers take part. */
  static forOverlay(overlay: unknown) {
    return new SnapIndexHandle(callCore<number>('buildDxfSnapIndex', [dxfOverlayArg(overlay)]));
  }
  find(z: number, x: number, radius: number): SnapResult | null {
    const mod = core();
    const [found, o] = withOut(mod, 7, (p) => mod._vq_view_snap_find(this.id, z, x, radius, p));
    if (!found) return null;
    return {
      z: o[0], x: o[1], type: SNAP_TYPES[o[2]], entityId: o[3], channel: o[4] as 1 | 2,
      entityType: MOVE_TYPES[o[5]], dist: o[6],
    };
  }
  free(): void {
    core()._vq_view_snap_free(this.id);
  }
}

/** The measuring index over both channels' moves (dwells and reference legs left out). */
export const buildMoveSnapIndex = (
  moves1: MovesHandle | null, moves2: MovesHandle | null, k1: ChannelSigns, k2: ChannelSigns,
): SnapIndexHandle => SnapIndexHandle.forMoves(moves1, moves2, k1, k2);
// Interface of the core's view module (only the tests call it so far).
/** The pick index over a DxfOverlay's visible entities. */
export const buildDxfSnapIndex = (overlay: unknown): SnapIndexHandle => SnapIndexHandle.forOverlay(overlay);
/** The best snap within `radius` mm (10 px at the view's scale). */
export const findSnap = (index: SnapIndexHandle, z: number, x: number, radius: number): SnapResult | null =>
  index.find(z, x, radius);

export type StrokeRole =
  | 'plain' | 'refLeg' | 'highlightHalo' | 'highlight' | 'hover' | 'selectedHalo' | 'selected' | 'minimap';
export const STROKE_ROLES: readonly StrokeRole[] = [
  'plain', 'refLeg', 'highlightHalo', 'highlight', 'hover', 'selectedHalo', 'selected', 'minimap',
];
/** Dash patterns by the core's dash code. */
export const STROKE_DASHES: readonly (readonly number[])[] = [[], [6, 5], [5, 4], [3, 3]];
/** Palette slot of a move after a tool cancel (T0000, toolIndex −1): drawn grey. */
export const NEUTRAL_SLOT = -1;

/** How a batch of strokes is painted. */
export interface StrokeStyle {
  role: StrokeRole;
  channel: number;
  rapid: boolean;
  /** toolIndex mod 8, or NEUTRAL_SLOT */
  slot: number;
  faded: boolean;
  dash: readonly number[];
  width: number;
}
// A style from the core's first seven numbers of it: role, channel, rapid,
// slot, faded, dash, width × 1000.
const styleOf = (m: ArrayLike<number>): StrokeStyle => ({
  role: STROKE_ROLES[m[0]] ?? 'plain', channel: m[1], rapid: m[2] !== 0, slot: m[3], faded: m[4] !== 0,
  dash: STROKE_DASHES[m[5]] ?? [], width: m[6] / 1000,
});

export interface StrokeBatch extends StrokeStyle {
  /** pixel pairs of all polylines */
  points: Float32Array;
  /** first point (pair index) of each polyline */
  polyStarts: Uint32Array;
}
export interface StrokeList {
  batches: StrokeBatch[];
  /** end pixel (x, y pairs) of every drawn reference leg: its arrow head */
  arrowTips: Float32Array;
}
export interface StrokeOptions {
  channel: 1 | 2;
  signs: ChannelSigns;
  view: ViewTransform;
  w: number;
  h: number;
  step: number;
  selected?: number | null;
  hovered?: number | null;
  stepView?: boolean;
  /** the move at `step` is in progress and drawn partially by the canvas */
  progressActive?: boolean;
  hiddenTools?: Iterable<number>;
  hiddenTypes?: Iterable<string>;
  highlightedLines?: Iterable<number>;
  /** K1 in the minimap: `view` is minimapCanvasTransform */
  minimap?: boolean;
  /** only moves begin <= i < end */
  begin?: number;
  end?: number;
  /** false: the last executed move keeps the executed width (the canvas draws it wider per frame) */
  widenLast?: boolean;
}

type StrokeArgs = { params: number[]; tools: number[]; lines: number[] };
function strokeArgs(o: StrokeOptions): StrokeArgs {
  const s = o.signs;
  return {
    params: [
      o.channel, s.xSign, s.zSign, s.zAdd ?? 0, o.view.scale, o.view.tx, o.view.ty, o.w, o.h, o.step,
      o.selected ?? -1, o.hovered ?? -1, o.stepView ? 1 : 0, o.progressActive ? 1 : 0,
      typeMask(o.hiddenTypes ?? []), o.minimap ? 1 : 0, o.begin ?? 0, o.end ?? -1, o.widenLast === false ? 0 : 1,
    ],
    tools: [...(o.hiddenTools ?? [])],
    lines: [...(o.highlightedLines ?? [])],
  };
}
function withStrokeArgs<T>(
  mod: ViewCore, a: StrokeArgs, use: (p: number, tools: number, nTools: number, lines: number, nLines: number) => T,
): T {
  return withDoubles(mod, a.params, (p) =>
    withInts(mod, a.tools, (tp) => withInts(mod, a.lines, (lp) => use(p, tp, a.tools.length, lp, a.lines.length))),
  );
}

/** One channel's moves as stroke batches in painting order (plain first, emphasis last). */
export function buildStrokes(moves: MovesHandle | null, o: StrokeOptions): StrokeList {
  const mod = core();
  const count = withStrokeArgs(mod, strokeArgs(o), (p, tp, nt, lp, nl) => mod._vq_view_strokes_build(idOf(moves), p, tp, nt, lp, nl));
  if (count < 0) throw new CoreError('strokes could not be built');
  return readStrokes(mod, count);
}


/** A box of canvas pixels, x0 ≤ x1 and y0 ≤ y1. */
export interface PixelBox {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

function readStrokes(mod: ViewCore, count: number): StrokeList {
  const sizePtr = mod._malloc(12);
  let nPoints = 0;
  let nPolys = 0;
  let nArrows = 0;
  try {
    mod._vq_view_strokes_sizes(sizePtr);
    const sz = new Int32Array(mod.HEAPU8.buffer, sizePtr, 3);
    [nPoints, nPolys, nArrows] = [sz[0], sz[1], sz[2]];
  } finally {
    mod._free(sizePtr);
  }
  const buf = mod.HEAPU8.buffer;
  const meta = new Int32Array(buf, mod._vq_view_strokes_meta(), count * 11);
  const points = new Float32Array(buf, mod._vq_view_strokes_points(), nPoints);
  const polys = new Uint32Array(buf, mod._vq_view_strokes_polys(), nPolys);
  const batches: StrokeBatch[] = [];
  for (let b = 0; b < count; b++) {
    const m = meta.subarray(b * 11, b * 11 + 11);
    const firstPoint = m[7];
    const polyStarts = polys.slice(m[9], m[9] + m[10]);
    batches.push({
      ...styleOf(m),
      points: points.slice(firstPoint * 2, (firstPoint + m[8]) * 2),
      polyStarts,
    });
  }
  const arrowTips = new Float32Array(buf, mod._vq_view_strokes_arrows(), nArrows).slice();
  return { batches, arrowTips };
}

// JSON has no Infinity: an empty program's bounds travel as the names the core reads.
function finiteOrName(b: FitBox): Record<keyof FitBox, number | string> {
  const v = (n: number) => (Number.isFinite(n) ? n : String(n));
  return { minZ: v(b.minZ), maxZ: v(b.maxZ), minX: v(b.minX), maxX: v(b.maxX) };
}

/** A style of a raster's strokes, or (`arrow`) the arrow heads of a channel's reference legs. */
export interface RasterStyle extends StrokeStyle {
  arrow: boolean;
}

/**
 * The tool paths of the path layer rasterised by the core: each style keeps
 * the sum of its strokes' coverage, so moves can be taken away as exactly as
 * they were added, and a region composed again is, to the last level, the
 * picture composed whole. Free it when done.
 */
export class RasterHandle {
  readonly id: number;
  readonly w: number;
  readonly h: number;
  // Styles given a colour so far.
  private coloured = 0;
  constructor(w: number, h: number) {
    this.id = core()._vq_view_raster_new(w, h);
    if (this.id < 0) throw new CoreError('the raster could not be made');
    this.w = w;
    this.h = h;
  }
  free(): void {
    core()._vq_view_raster_free(this.id);
  }
  clear(): void {
    core()._vq_view_raster_clear(this.id);
    this.coloured = 0;
  }
  /**
   * Strokes added or taken away from now on change only the pixels of `box`
   * (the whole raster when null, as after `clear`); a pixel gets what it gets
   * without a clip.
   */
  clip(box: PixelBox | null): void {
    const b = box ?? { x0: 0, y0: 0, x1: this.w, y1: this.h };
    core()._vq_view_raster_clip(this.id, b.x0, b.y0, b.x1, b.y1);
  }
  /**
   * Adds (sign 1) or takes away (sign -1) the strokes `buildStrokes` would
   * build with `o` (`begin` and `end` choose the moves; the minimap's in a
   * raster of its box);
   * `colour` gives each new style its colour.
   */
  add(moves: MovesHandle | null, o: StrokeOptions, sign: 1 | -1, colour: (s: RasterStyle) => string): void {
    const mod = core();
    const n = withStrokeArgs(mod, strokeArgs(o), (p, tp, nt, lp, nl) =>
      mod._vq_view_raster_add(this.id, idOf(moves), p, tp, nt, lp, nl, sign),
    );
    if (n < 0) throw new CoreError('the strokes could not be rasterised');
    this.colourStyles(n, colour);
  }
  /**
   * Gives every style so far its colour again (another theme's): the sums
   * stay, so what is composed after shows the same strokes in the new colours.
   */
  recolour(colour: (s: RasterStyle) => string): void {
    const n = this.coloured;
    this.coloured = 0;
    this.colourStyles(n, colour);
  }
  // Colours the styles from the first without a colour up to `n`.
  private colourStyles(n: number, colour: (s: RasterStyle) => string): void {
    if (n <= this.coloured) return;
    const mod = core();
    const meta = new Int32Array(mod.HEAPU8.buffer, mod._vq_view_raster_styles(this.id), n * 8).slice();
    for (let i = this.coloured; i < n; i++) {
      const m = meta.subarray(i * 8, i * 8 + 8);
      const style: RasterStyle = { ...styleOf(m), arrow: m[7] !== 0 };
      const [r, g, b, a] = rgbaOf(colour(style));
      mod._vq_view_raster_colour(this.id, i, r, g, b, a);
    }
    this.coloured = n;
  }
  /** The box of the pixels changed since the last call, or null; forgets it. */
  takeChanged(): PixelBox | null {
    const mod = core();
    const ptr = mod._malloc(16);
    try {
      if (!mod._vq_view_raster_changed(this.id, ptr)) return null;
      const [x0, y0, x1, y1] = new Int32Array(mod.HEAPU8.buffer, ptr, 4);
      return { x0, y0, x1, y1 };
    } finally {
      mod._free(ptr);
    }
  }
  /**
   * The changed pixels since the last call as boxes, at most one per row of
   * tiles (a long slanted stroke changes a small part of its box), and
   * forgets them with the box of takeChanged.
   */
  takeChangedRects(): PixelBox[] {
    const mod = core();
    const max = Math.ceil(this.h / 32) + 1;
    const ptr = mod._malloc(16 * max);
    try {
      const n = mod._vq_view_raster_changed_rects(this.id, ptr, max);
      const v = new Int32Array(mod.HEAPU8.buffer, ptr, 4 * n);
      return Array.from({ length: n }, (_, i) => ({ x0: v[4 * i], y0: v[4 * i + 1], x1: v[4 * i + 2], y1: v[4 * i + 3] }));
    } finally {
      mod._free(ptr);
    }
  }
  /** The pixels of a box of whole pixels within the raster, as an image's straight RGBA rows. */
  composePixels(box: PixelBox): Uint8ClampedArray<ArrayBuffer> {
    const mod = core();
    const n = (box.x1 - box.x0) * (box.y1 - box.y0) * 4;
    const ptr = mod._vq_view_raster_compose(this.id, box.x0, box.y0, box.x1, box.y1);
    if (!ptr) throw new CoreError('the raster could not be composed');
    return new Uint8ClampedArray(mod.HEAPU8.subarray(ptr, ptr + n));
  }
  /**
   * The same as an image over the core's own buffer, not a copy (copying
   * a whole layer's pixels out took as long as composing them): good only
   * until the next call into the core, so put it on a canvas at once.
   */
  compose(box: PixelBox): ImageData {
    const mod = core();
    const n = (box.x1 - box.x0) * (box.y1 - box.y0) * 4;
    const ptr = mod._vq_view_raster_compose(this.id, box.x0, box.y0, box.x1, box.y1);
    if (!ptr) throw new CoreError('the raster could not be composed');
    return new ImageData(new Uint8ClampedArray(mod.HEAPU8.buffer as ArrayBuffer, ptr, n), box.x1 - box.x0, box.y1 - box.y0);
  }
  /**
   * Every style's sums, for a raster of the same size in another instance of
   * the core to add (`addSums`).
   */
  sums(): ArrayBuffer {
    const mod = core();
    const size = mod._malloc(4);
    try {
      const ptr = mod._vq_view_raster_sums(this.id, size);
      if (!ptr) throw new CoreError('the sums could not be read');
      const n = new Int32Array(mod.HEAPU8.buffer, size, 1)[0];
      const out = new Uint8Array(n);
      out.set(mod.HEAPU8.subarray(ptr, ptr + n));
      return out.buffer;
    } finally {
      mod._free(size);
    }
  }
  /**
   * Adds the sums another instance's raster of this size gave out (`sums`):
   * moves rasterised there in ranges and added in their order give what this
   * raster would hold had it taken them all. `colour` gives each new style
   * its colour.
   */
  addSums(bytes: ArrayBuffer, colour: (s: RasterStyle) => string): void {
    const mod = core();
    const ptr = mod._malloc(Math.max(1, bytes.byteLength));
    if (!ptr) throw new CoreError('out of memory');
    let n: number;
    try {
      mod.HEAPU8.set(new Uint8Array(bytes), ptr);
      n = mod._vq_view_raster_add_sums(this.id, ptr, bytes.byteLength);
    } finally {
      mod._free(ptr);
    }
    if (n < 0) throw new CoreError('the sums could not be added');
    this.colourStyles(n, colour);
  }
  /** True once a pixel held more strokes of a style than the raster counts. */
  get overflowed(): boolean {
    return core()._vq_view_raster_overflowed(this.id) !== 0;
  }
}

/** Where an overlay drawing lies on the lathe plane (drawing point `zero` at the offsets). */
export type OverlayPlacementArgs = Omit<DxfOverlay, 'dxf' | 'visibleLayers'>;

/**
 * A transparent picture in the core that drawings kept there (by their
 * handle) are rasterised onto, each over the last: the overlay layer's pixels.
 */
export class OverlayImageHandle {
  readonly id: number;
  readonly w: number;
  readonly h: number;
  constructor(w: number, h: number) {
    this.id = core()._vq_view_overlay_new(w, h);
    if (this.id < 0) throw new CoreError('the overlay picture could not be made');
    this.w = w;
    this.h = h;
  }
  free(): void {
    core()._vq_view_overlay_free(this.id);
  }
  clear(): void {
    core()._vq_view_overlay_clear(this.id);
  }
  /** Draws drawing `drawing`; `layerRgb` is 0xRRGGBB per layer index, -1 for a layer not drawn. */
  draw(drawing: number, o: OverlayPlacementArgs, layerRgb: Int32Array, view: ViewTransform): void {
    const mod = core();
    const p = mod._malloc(8 * 11 + 4 * Math.max(1, layerRgb.length));
    try {
      const v = new Float64Array(mod.HEAPU8.buffer, p, 11);
      v.set([
        o.zeroPoint.x, o.zeroPoint.y, o.offsetZ, o.offsetX, o.mirrorZ ? 1 : 0, o.mirrorX ? 1 : 0, o.scale, o.diameterMode ? 1 : 0,
        view.scale, view.tx, view.ty,
      ]);
      new Int32Array(mod.HEAPU8.buffer, p + 88, layerRgb.length).set(layerRgb);
      if (!mod._vq_view_overlay_draw(this.id, drawing, p, p + 88, layerRgb.length, p + 64)) {
        throw new CoreError('the overlay could not be drawn');
      }
    } finally {
      mod._free(p);
    }
  }
  /** The box of the pixels drawn since the last clear, or null. */
  box(): PixelBox | null {
    const mod = core();
    const ptr = mod._malloc(16);
    try {
      if (!mod._vq_view_overlay_box(this.id, ptr)) return null;
      const [x0, y0, x1, y1] = new Int32Array(mod.HEAPU8.buffer, ptr, 4);
      return { x0, y0, x1, y1 };
    } finally {
      mod._free(ptr);
    }
  }
  /**
   * The whole picture as an image over the core's own buffer, not a copy:
   * good only until the next call into the core, so put it on a canvas at once.
   */
  image(): ImageData {
    const mod = core();
    const ptr = mod._vq_view_overlay_pixels(this.id);
    if (!ptr) throw new CoreError('the overlay picture is gone');
    return new ImageData(new Uint8ClampedArray(mod.HEAPU8.buffer as ArrayBuffer, ptr, this.w * this.h * 4), this.w, this.h);
  }
}

/** Where the moves of `after` differ from those of `before`: new [begin, newEnd) replaced old [begin, oldEnd), the moves after have their lines shifted. */
export interface MoveChange {
  begin: number;
  oldEnd: number;
  newEnd: number;
  lineShift: number;
}
export function changedMoves(before: MovesHandle | null, after: MovesHandle | null): MoveChange {
  const mod = core();
  const [ok, out] = withOut(mod, 4, (op) => mod._vq_view_moves_changed(idOf(before), idOf(after), op));
  if (!ok) throw new CoreError('the change could not be found');
  return { begin: out[0], oldEnd: out[1], newEnd: out[2], lineShift: out[3] };
}

// A canvas colour of the view's palettes ("#rrggbb" or "rgba(r,g,b,a)") as bytes.
function rgbaOf(colour: string): [number, number, number, number] {
  const hex = /^#([0-9a-f]{6})$/i.exec(colour);
  if (hex) {
    const v = parseInt(hex[1], 16);
    return [v >> 16, (v >> 8) & 255, v & 255, 255];
  }
  const m = /^rgba?\((\d+),\s*(\d+),\s*(\d+)(?:,\s*([\d.]+))?\)$/.exec(colour);
  if (m) return [+m[1], +m[2], +m[3], m[4] === undefined ? 255 : Math.round(Math.min(1, +m[4]) * 255)];
  return [136, 136, 136, 255];
}
