// The lathe view's properties, grouped by what they are for, and the values
// the layers derive from them. Flat fields stay flat: the playback, drawing
// and contour hooks hand theirs to the view as one spread each.
import type { ChannelSigns, FitBox, Measurement, ViewMove, ViewTransform } from '../core/view';
import type { ViewContourElement, ViewDxfOverlay } from './overlay';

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

/** The two channels' moves, which of them show, and where playback has them. */
export interface ViewChannels {
  moves: ViewMove[];
  moves2?: ViewMove[];
  bounds: FitBox;
  currentStep: number;
  step2?: number;
  selectedMoveIndex: number | null;
  selectedMoveIndex2?: number | null;
  k1WaitingFor?: number | null;
  k2WaitingFor?: number | null;
  toolProgressRef?: { current: { p1: number; p2: number } };
  hiddenChannels?: ReadonlySet<number>;
  hiddenTools: ReadonlySet<number>;
  hiddenTypes: ReadonlySet<string>;
  viewMode: 'all' | 'step';
  highlightedLines?: ReadonlySet<number>;
}

/** What the pointer and the keys do: select, measure, pick a zero, a contour or a start point. */
export interface ViewPick {
  onMoveSelect: (index: number | null, lineNumber?: number, channel?: 1 | 2) => void;
  measureActive: boolean;
  onMeasure: (m: Measurement | null) => void;
  dxfZeroSetMode?: 1 | 2 | null;
  onDxfZeroClick?: (channel: 1 | 2, x: number, y: number) => void;
  camSelectMode?: 1 | 2 | null;
  onCamEntityClick?: (entityIndex: number) => void;
  camStartPickMode?: boolean;
  onCamStartPick?: (z: number, x: number) => void;
  showCoords?: boolean;
  onKeyDown?: (e: KeyboardEvent) => void;
  onCanvasContextMenu?: (clientX: number, clientY: number, hit: CanvasHit | null) => void;
}

/** What is drawn besides the tool paths. */
export interface ViewOverlays {
  showGrid: boolean;
  dxfOverlay1?: ViewDxfOverlay | null;
  dxfOverlay2?: ViewDxfOverlay | null;
  dxfVisible?: boolean;
  camChain?: ViewContourElement[];
  camStockChain?: ViewContourElement[];
  optimizeDiff?: ViewOptimizeDiff | null;
  isOptimizeMode?: boolean;
  showDiffHighlight?: boolean;
  hideEmptyHint?: boolean;
}

/** The channels' axis directions and K2's Z offset; K1 has no offset. */
export interface ViewSigns {
  k1?: ChannelSigns | null;
  k2?: ChannelSigns | null;
}

export interface ToolpathCanvasProps extends ViewChannels, ViewPick, ViewOverlays {
  signs?: ViewSigns;
}

export const EMPTY: ViewMove[] = [];
export const NO_SET: ReadonlySet<number> = new Set();
export const NO_CHAIN: ViewContourElement[] = [];

export const signs1 = (p: ToolpathCanvasProps): ChannelSigns => ({ xSign: p.signs?.k1?.xSign ?? 1, zSign: p.signs?.k1?.zSign ?? 1, zAdd: 0 });
export const signs2 = (p: ToolpathCanvasProps): ChannelSigns => ({
  xSign: p.signs?.k2?.xSign ?? -1, zSign: p.signs?.k2?.zSign ?? 1, zAdd: p.signs?.k2?.zAdd ?? 0,
});
// The signs as the values the layers' keys compare (the record is new each render).
export const signLeaves = (p: ToolpathCanvasProps): unknown[] => [
  p.signs?.k1?.xSign, p.signs?.k1?.zSign, p.signs?.k2?.xSign, p.signs?.k2?.zSign, p.signs?.k2?.zAdd,
];
export const moves2Of = (p: ToolpathCanvasProps) => p.moves2 ?? EMPTY;
export const hiddenChannels = (p: ToolpathCanvasProps) => p.hiddenChannels ?? NO_SET;
export const hiddenFor = (p: ToolpathCanvasProps) => ({
  tools: p.hiddenTools ?? NO_SET, types: p.hiddenTypes ?? new Set<string>(), channels: hiddenChannels(p),
});
export const pickMode = (p: ToolpathCanvasProps) => p.dxfZeroSetMode != null || p.camSelectMode != null || !!p.camStartPickMode;
export const diffShownIn = (p: ToolpathCanvasProps) => !!(p.isOptimizeMode && p.optimizeDiff && (p.showDiffHighlight ?? true));
export const diffLegendShown = (p: ToolpathCanvasProps) => diffShownIn(p) && !!p.optimizeDiff?.hasDiff;

// From this many moves on, a new path layer or minimap is painted a slice at a time.
export const PROGRESSIVE_MOVES = 20000;
export const isLong = (p: ToolpathCanvasProps) => p.moves.length + moves2Of(p).length >= PROGRESSIVE_MOVES;

// A program whose numbers overflow gets bounds with null or infinite sides:
// such a box is no box, so it neither fits the view nor places the minimap.
export const finiteBox = (b: FitBox | null | undefined): FitBox | null =>
  b && [b.minZ, b.maxZ, b.minX, b.maxX].every(Number.isFinite) ? b : null;
export const finiteView = (t: ViewTransform | null | undefined): t is ViewTransform =>
  !!t && Number.isFinite(t.scale) && t.scale > 0 && Number.isFinite(t.tx) && Number.isFinite(t.ty);
// Without a box the minimap shows the box of a program without moves.
export const NO_BOUNDS: FitBox = { minX: -5, maxX: 40, minZ: -40, maxZ: 10 };
export const minimapBounds = (p: ToolpathCanvasProps): FitBox => finiteBox(p.bounds) ?? NO_BOUNDS;
