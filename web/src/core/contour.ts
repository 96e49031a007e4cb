// Contour geometry and nose radius compensation: chains picked from a drawing
// overlay, offset segments, grooves, crossings, conversions, the number
// formats of generated G-code and its emitters.
import { callCore } from './runtime';
import type { DxfOverlay } from './drawing';

export interface ContourPoint {
  z: number;
  /** A radius. */
  x: number;
}
export interface ContourElement {
  entityIndex: number;
  type: 'LINE' | 'ARC';
  start: ContourPoint;
  end: ContourPoint;
  center?: ContourPoint;
  radius?: number;
  acw?: boolean;
}
export type ContourChain = ContourElement[];

/** Angles of offset segments are radians growing clockwise: (cz + r·cos φ, cx − r·sin φ). */
export type OffsetSegment =
  | { kind: 'line'; z0: number; x0: number; z1: number; x1: number; isSynthetic?: boolean }
  | {
      kind: 'arc'; cz: number; cx: number; r: number; z0: number; x0: number; z1: number; x1: number;
      phi0: number; da: number; acw: boolean;
    };

/** Angles of nominal segments are degrees growing anticlockwise: (centerZ + r·cos, centerX + r·sin). */
export type NominalSegment =
  | { type: 'zpar'; x: number; startZ: number; endZ: number }
  | { type: 'xpar'; z: number; startX: number; endX: number }
  | { type: 'chamfer45' | 'diag'; startZ: number; startX: number; endZ: number; endX: number }
  | { type: 'arc'; centerZ: number; centerX: number; rNom: number; startAngleDeg: number; endAngleDeg: number; acw: boolean };

export interface GrooveRecord {
  bridgeStart: ContourPoint;
  bridgeEnd: ContourPoint;
  innerSegs: OffsetSegment[];
}
export interface TipFactors {
  xParallel: number;
  zFacing: number;
}
export type CompensatedElement =
  | { kind: 'line'; endpoint: ContourPoint }
  | {
      kind: 'arc'; endpoint: ContourPoint; entryZ: number; entryX: number; centerZ: number; centerX: number;
      rProg: number; acwDxf: boolean; degenerate: boolean;
    };
export interface CompensatedArc {
  rProg: number;
  tipCenterZ: number;
  tipCenterX: number;
  startZ: number;
  startX: number;
  endZ: number;
  endX: number;
  flags: { gouge: boolean; degenerate: boolean };
}
export interface ControllerCompBlock {
  nomSegs: NominalSegment[];
  compMode: 'G41' | 'G42';
  feedStr: string;
  finalFeedStr?: string | null;
  decimals: number;
  leadInDist: number;
  contourSide?: 'OD' | 'ID';
}
export type Axis = 'x' | 'z';

export const COMP_ON_TAG = '( ;;COMP_ON )';
export const COMP_OFF_TAG = '( ;;COMP_OFF )';

// Interface of the core's drawing module (only the tests use it so far).
/** Nose direction codes 1 to 4 (edge codes 5 to 8 have none). */
export const TIP_CODE_FACTORS: Readonly<Record<number, TipFactors>> = Object.freeze({
  1: { xParallel: -1, zFacing: -1 },
  2: { xParallel: -1, zFacing: 1 },
  3: { xParallel: 1, zFacing: 1 },
  4: { xParallel: 1, zFacing: -1 },
});

// The overlay crosses as its placement and its drawing's handle (or, for a
// drawing read as JSON, its entities); the typed columns stay on this side.
function overlayArg(o: DxfOverlay): unknown {
  const { dxf, ...placement } = o;
  return { ...placement, dxf: dxf.handle != null ? { handle: dxf.handle } : { entities: dxf.entities ?? [] } };
}
const nan = (v: number | null): number => (v === null ? NaN : v);

// --- Chains ---
export const entityToElement = (entityIndex: number, overlay: DxfOverlay, reversed = false): ContourElement | null =>
  callCore('entityToElement', [entityIndex, overlayArg(overlay), reversed]);
export const extendChain = (
  chain: ContourChain, entityIndex: number, overlay: DxfOverlay, tolerance = 0.5,
): { chain: ContourChain; connected: boolean } => callCore('extendChain', [chain, entityIndex, overlayArg(overlay), tolerance]);

// --- Offset segments ---
// Interface of the core's drawing module (only the tests call it so far).
export const offsetContour = (
  chain: ContourChain, distance: number, xSign = 1, zSign = 1, gapMode = false, tip: TipFactors | null = null,
  shortSweep = false,
): OffsetSegment[] => callCore('offsetContour', [chain, distance, xSign, zSign, gapMode, tip, shortSweep]);
export const translateElements = (elements: ContourElement[], dx: number, dz: number): ContourElement[] =>
  Math.abs(dx) < 1e-12 && Math.abs(dz) < 1e-12 ? elements : callCore('translateElements', [elements, dx, dz]);
export const translateSegments = (segments: OffsetSegment[], dx: number, dz: number): OffsetSegment[] =>
  Math.abs(dx) < 1e-12 && Math.abs(dz) < 1e-12 ? segments : callCore('translateSegments', [segments, dx, dz]);
export const intersectSegments = (a: OffsetSegment, b: OffsetSegment): ContourPoint | null =>
  callCore('intersectSegments', [a, b]);

// --- Grooves ---
export const findUndercuts = (segments: OffsetSegment[], upper: boolean, axis: Axis): boolean[] =>
  callCore('findUndercuts', [segments, upper, axis]);
export const bridgeUndercuts = (segments: OffsetSegment[], upper: boolean, axis: Axis): OffsetSegment[] =>
  callCore('bridgeUndercuts', [segments, upper, axis]);
export const grooveBridges = (segments: OffsetSegment[], upper: boolean, axis: Axis): GrooveRecord[] =>
  callCore('grooveBridges', [segments, upper, axis]);
export const applyGroovingRules = (
  segments: OffsetSegment[], direction: 'Z' | 'X', isID: boolean, reverse: boolean, allowRadial: boolean, allowAxial: boolean,
): OffsetSegment[] => callCore('applyGroovingRules', [segments, direction, isID, reverse, allowRadial, allowAxial]);

// --- Queries ---
export const crossingsAtX = (segment: OffsetSegment, X: number): number[] => callCore('crossingsAtX', [segment, X]);
export const crossingsAtZ = (segment: OffsetSegment, Z: number): number[] => callCore('crossingsAtZ', [segment, Z]);
export const tipFloorCrossingsAtX = (
  segment: OffsetSegment, X: number, noseRadius: number, tip: TipFactors, ascending: boolean,
): number[] => callCore('tipFloorCrossingsAtX', [segment, X, noseRadius, tip, ascending]);
// Interface of the core's drawing module (only the tests call it so far).
/** NaN for an empty list. */
export const extremeX = (segments: OffsetSegment[], lowest: boolean): number =>
  nan(callCore<number | null>('extremeX', [segments, lowest]));

// --- Conversions ---
export const mergeCollinear = (segments: OffsetSegment[]): OffsetSegment[] => callCore('mergeCollinear', [segments]);
export const segmentsToElements = (segments: OffsetSegment[]): ContourElement[] => callCore('segmentsToElements', [segments]);
// Interface of the core's drawing module (only the tests call it so far).
export const toNominalSegments = (elements: ContourElement[]): NominalSegment[] => callCore('toNominalSegments', [elements]);

// --- Small helpers (offset-segment angles: radians, clockwise) ---
export const angleOf = (cz: number, cx: number, z: number, x: number): number => nan(callCore('angleOf', [cz, cx, z, x]));
export const pointOnArc = (cz: number, cx: number, r: number, phi: number): ContourPoint =>
  callCore('pointOnArc', [cz, cx, r, phi]);
export const signedSweep = (phi0: number, phi1: number, acw: boolean): number => nan(callCore('signedSweep', [phi0, phi1, acw]));
export const arcSweepParam = (phi0: number, da: number, phi: number): number => nan(callCore('arcSweepParam', [phi0, da, phi]));
export const normalFor = (dirZ: number, dirX: number, xSign: number, zSign: number): { pz: number; px: number } =>
  callCore('normalFor', [dirZ, dirX, xSign, zSign]);

// --- Number formats ---
// Interface of the core's drawing module (only the tests call it so far).
export const formatCoord = (value: number, dp = 3): string => callCore('formatCoord', [value, dp]);
export const formatDiameter = (radius: number, dp = 3): string => callCore('formatDiameter', [radius, dp]);
// Interface of the core's drawing module (only the tests call it so far).
export const formatTrimmed = (value: number, dp = 3): string => callCore('formatTrimmed', [value, dp]);

// --- Nose radius compensation ---
export const compensateArc = (
  centerZ: number, centerX: number, rNom: number, startAngleDeg: number, endAngleDeg: number, acw: boolean, R: number,
  tip: TipFactors,
): CompensatedArc => callCore('compensateArc', [centerZ, centerX, rNom, startAngleDeg, endAngleDeg, acw, R, tip]);
export const compensateDiagonal = (z0: number, x0: number, z1: number, x1: number, R: number, tip: TipFactors) =>
  callCore<{ start: ContourPoint; end: ContourPoint }>('compensateDiagonal', [z0, x0, z1, x1, R, tip]);
export const compensateChamfer45 = (z0: number, x0: number, z1: number, x1: number, R: number, tip: TipFactors) =>
  callCore<{ start: ContourPoint; end: ContourPoint }>('compensateChamfer45', [z0, x0, z1, x1, R, tip]);
export const compensatedStart = (segments: NominalSegment[], R: number, tip: TipFactors): ContourPoint | null =>
  callCore('compensatedStart', [segments, R, tip]);
export const nominalStart = (segment: NominalSegment): ContourPoint => callCore('nominalStart', [segment]);
export const nominalEnd = (segment: NominalSegment): ContourPoint => callCore('nominalEnd', [segment]);
// Interface of the core's drawing module (only the tests call it so far).
/** Throws CoreError with the failure's text (opposite adjacent lines, a chamfer not at 45°). */
export const compensateChain = (segments: NominalSegment[], R: number, tip: TipFactors): CompensatedElement[] =>
  callCore('compensateChain', [segments, R, tip]);
// Interface of the core's drawing module (only the tests call it so far).
export const emitCompensatedPath = (segments: NominalSegment[], R: number, tip: TipFactors, feedWord = 'F0.2', dp = 4): string =>
  callCore('emitCompensatedPath', [segments, R, tip, feedWord, dp]);
export const emitCompensatedPathReversed = (
  segments: NominalSegment[], R: number, tip: TipFactors, feedWord = 'F0.2', dp = 4,
): string => callCore('emitCompensatedPathReversed', [segments, R, tip, feedWord, dp]);
export const leadInPoint = (segments: NominalSegment[], R: number, tip: TipFactors, distance: number): ContourPoint | null =>
  callCore('leadInPoint', [segments, R, tip, distance]);
export const leadOutPoint = (segments: NominalSegment[], R: number, tip: TipFactors, distance: number): ContourPoint | null =>
  callCore('leadOutPoint', [segments, R, tip, distance]);
export const compCode = (dirX: number, dirZ: number, tipCode: number): 'G41' | 'G42' | null =>
  callCore('compCode', [dirX, dirZ, tipCode]);
// Interface of the core's drawing module (only the tests call it so far).
export const emitControllerCompBlock = (block: ControllerCompBlock): string[] => callCore('emitControllerCompBlock', [block]);
export const keepFirstFeed = (text: string, feedAlreadyWritten: boolean, finalFeedWord: string | null = null): string =>
  callCore('keepFirstFeed', [text, feedAlreadyWritten, finalFeedWord]);
export const formatArcBlock = (
  fromZ: number, fromX: number, toZ: number, toX: number, centerZ: number, centerX: number, r: number, feedWord: string,
  dp = 4,
): string => callCore('formatArcBlock', [fromZ, fromX, toZ, toX, centerZ, centerX, r, feedWord, dp]);
