// The playback engine in the core: its inputs and operations as calls that
// answer the published values, and the display frame, which answers a small
// record of numbers read straight from the module's memory.
import { callCore, coreModule, CoreError } from './runtime';
import type { SyncPoint } from './sync';

export type PlaybackSpeed = 0.1 | 0.25 | 0.5 | 1 | 2 | 4;
export const PLAYBACK_SPEEDS: readonly PlaybackSpeed[] = [0.1, 0.25, 0.5, 1, 2, 4];

/** A Move record as the interpreter answers it; passed through unchanged. */
export type PlaybackMove = object;

export interface MoveInfo {
  lineNumber: number;
  /** "Rapid", "Feed", "Arc CW", "Arc CCW", "Dwell", else the raw type ("G28"). */
  type: string;
  length: number;
  z: number;
  /** End point as a diameter. */
  x: number;
  toolCode: string;
  toolColor: string;
  feedRate: number | null;
  feedMode: 'per_rev' | 'per_min' | null;
  spindleRpm: number | null;
  spindleMode: 'G96' | 'G97' | null;
  cssSpeed: number | null;
  surfaceSpeed: number | null;
}

export type LoopBound =
  | { type: 'start' }
  | { type: 'end' }
  | { type: 'tool'; tCode: string }
  | { type: 'sync'; mCode: number | null };

export interface LoopOption {
  /** Empty for Start and End, which carry `labelKey` instead. */
  label: string;
  bound: LoopBound;
  /** "start:", "end:", "tool:" + code, "sync:" + code. */
  id: string;
  labelKey: '' | 'loopStart' | 'loopEnd';
}

export interface PlaybackChannel {
  step: number;
  total: number;
  activeLine: number | null;
  /** Index of the selected move. */
  selected: number | null;
  moveInfo: MoveInfo | null;
  /** Code the channel waits on. */
  waitingFor: number | null;
  /** Channel a WAITE waits for. */
  waiteFor: number | null;
  lastSyncStep: number;
  /** Path length since the last sync point, mm. */
  syncDistance: number;
  progress: number;
}

export interface PlaybackStateRecord {
  isPlaying: boolean;
  speed: number;
  lastTime: number;
  accum1: number;
  accum2: number;
  step: number;
  step2: number;
  total: number;
  total2: number;
  loopEnabled: boolean;
  fromStep: number;
  fromStep2: number;
  toStep: number;
  toStep2: number;
  k1Waiting: number | null;
  k2Waiting: number | null;
  lastSyncStep1: number;
  lastSyncStep2: number;
  setmFired: number[];
  k1WaiteFor: number | null;
  k2WaiteFor: number | null;
}

export interface PlaybackPublished {
  isPlaying: boolean;
  speed: number;
  loopEnabled: boolean;
  k1: PlaybackChannel;
  k2: PlaybackChannel;
  state: PlaybackStateRecord;
}

/** The fields of the machine configuration the engine reads. */
export interface PlaybackMachineConfig {
  mode?: '1-channel' | '2-channel' | string;
  cncDialect?: string;
  syncRange?: { min: number; max: number };
  syncCodeMin?: number;
  syncCodeMax?: number;
  rapidFeedRate?: number;
}

export type StepUnit = 'moves' | 'all';
export type PlaybackChannelNumber = 1 | 2;

const call = (name: string, args: readonly unknown[] = []) => callCore<PlaybackPublished>(name, args);

// ---- Inputs ----------------------------------------------------------------

export const playbackConfigure = (config: PlaybackMachineConfig) => call('playbackConfigure', [config]);
/** A channel's final moves; the step follows the current move or the remembered line. */
export const playbackSetMoves = (channel: PlaybackChannelNumber, moves: readonly PlaybackMove[]) =>
  call('playbackSetMoves', [channel, moves]);
// Only the tests call it (the page gives the engine the pipeline's moves with playbackSetMovesFromPipeline); kept exported for them.
/**
 * A channel's moves as typed columns already in the module's memory: the
 * address of a column header in the layout of the interpreter's columnar
 * hand-over (`vq_moves_columns_header`). Nothing is copied into a JSON text.
 */
export function playbackSetMovesColumns(channel: PlaybackChannelNumber, headerPtr: number): PlaybackPublished {
  const mod = coreModule() as unknown as PlaybackExports;
  if (mod._vq_playback_set_moves_columns(channel, headerPtr) !== 1) {
    throw new CoreError('the move columns could not be read');
  }
  return playbackState();
}
/** A channel's moves taken straight from the program pipeline's final moves in the module. */
export function playbackSetMovesFromPipeline(channel: PlaybackChannelNumber): PlaybackPublished {
  const mod = coreModule() as unknown as PlaybackExports;
  if (mod._vq_playback_set_moves_pipeline(channel) !== 1) throw new CoreError('the pipeline moves could not be taken');
  return playbackState();
}
/** Sync points and the interpreted texts (for WAITE statements). */
export const playbackSetSyncSource = (syncPoints: readonly SyncPoint[], textK1: string, textK2: string) =>
  call('playbackSetSyncSource', [syncPoints, textK1, textK2]);
export const playbackSetSpeed = (speed: number) => call('playbackSetSpeed', [speed]);
/** Bounds as records or as loop option ids. */
export const playbackSetLoop = (enabled: boolean, from: LoopBound | string, to: LoopBound | string) =>
  call('playbackSetLoop', [enabled, from, to]);

// ---- Operations --------------------------------------------------------------

export const startPlayback = (now: number) => call('playbackStart', [now]);
export const pausePlayback = () => call('playbackPause');
export const togglePlayback = (now: number) => call('playbackToggle', [now]);
export const setSteps = (k1: number, k2: number) => call('playbackSetSteps', [k1, k2]);
export const resetPlayback = () => call('playbackReset');
export const stepBoth = (d1: number, d2: number) => call('playbackStepBoth', [d1, d2]);
export const seekBoth = (value: number) => call('playbackSeek', [value]);
/** `lineCount`: lines of the channel's current text, used with the unit "all". */
export const stepChannel = (channel: PlaybackChannelNumber, direction: 1 | -1, unit: StepUnit, lineCount: number) =>
  call('playbackStepChannel', [channel, direction, unit, lineCount]);
export const jumpToSyncPoint = (lineText: string) => call('playbackJumpToSyncPoint', [lineText]);
export const selectSyncRow = (syncPoint: SyncPoint) => call('playbackSelectSyncRow', [syncPoint]);
export const clearSyncWaits = () => call('playbackClearSyncWaits');
/** The document is visible again: hidden time is not caught up. */
export const resumePlaybackVisible = (now: number) => call('playbackResumeVisible', [now]);
/** An editor line clicked: its move becomes current and the channel's step follows. */
export const selectPlaybackLine = (channel: PlaybackChannelNumber, line: number) => call('playbackSelectLine', [channel, line]);
/** A finding's line: the last move at or before it is selected; steps stay. */
export const showPlaybackLine = (channel: PlaybackChannelNumber, line: number) => call('playbackShowLine', [channel, line]);
export const playbackState = () => call('playbackState');

// ---- The display frame ---------------------------------------------------------

/** Slots of the frame record. */
export const FRAME_SLOT = {
  changed: 0,
  playing: 1,
  speed: 2,
  step1: 3,
  step2: 4,
  total1: 5,
  total2: 6,
  wait1: 7,
  wait2: 8,
  waite1: 9,
  waite2: 10,
  line1: 11,
  line2: 12,
  selected1: 13,
  selected2: 14,
  progress1: 15,
  progress2: 16,
  lastSync1: 17,
  lastSync2: 18,
  distance1: 19,
  distance2: 20,
  repaint: 21,
  infoRevision: 22,
} as const;

/** Bits of the record's `changed` slot. */
export const FRAME_CHANGED = {
  steps: 1,
  waits: 2,
  playing: 4,
  lines: 8,
  info: 16,
  progress: 32,
} as const;

interface PlaybackExports {
  _vq_playback_set_moves_columns(channel: number, headerPtr: number): number;
  _vq_playback_set_moves_pipeline(channel: number): number;
  _vq_playback_frame(now: number): number;
  _vq_playback_record(): number;
  _vq_playback_record_length(): number;
  HEAPF64: Float64Array;
}

let view: Float64Array | null = null;

function recordAt(ptr: number): Float64Array {
  const mod = coreModule() as unknown as PlaybackExports;
  // A grown memory replaces the buffer, so the view is made again then.
  if (!view || view.buffer !== mod.HEAPF64.buffer || view.byteOffset !== ptr) {
    view = new Float64Array(mod.HEAPF64.buffer, ptr, mod._vq_playback_record_length());
  }
  return view;
}

/**
 * Runs one engine step for the display frame at `now` (ms) and answers the
 * frame record (see FRAME_SLOT; NaN stands for none). The array is a view of
 * the module's memory: read it before the next call into the core.
 */
export function playbackFrame(now: number): Float64Array {
  const mod = coreModule() as unknown as PlaybackExports;
  return recordAt(mod._vq_playback_frame(now));
}

/** The frame record after the last operation. */
export function playbackRecord(): Float64Array {
  const mod = coreModule() as unknown as PlaybackExports;
  return recordAt(mod._vq_playback_record());
}

export interface PlaybackFrame {
  changed: number;
  isPlaying: boolean;
  speed: number;
  step1: number;
  step2: number;
  total1: number;
  total2: number;
  wait1: number | null;
  wait2: number | null;
  waite1: number | null;
  waite2: number | null;
  line1: number | null;
  line2: number | null;
  selected1: number | null;
  selected2: number | null;
  progress1: number;
  progress2: number;
  lastSync1: number;
  lastSync2: number;
  distance1: number;
  distance2: number;
  repaint: boolean;
  infoRevision: number;
}

const orNull = (v: number): number | null => (Number.isNaN(v) ? null : v);

/** The record as a plain object (a copy, safe to keep). */
export function readPlaybackFrame(r: Float64Array): PlaybackFrame {
  const S = FRAME_SLOT;
  return {
    changed: r[S.changed],
    isPlaying: r[S.playing] === 1,
    speed: r[S.speed],
    step1: r[S.step1],
    step2: r[S.step2],
    total1: r[S.total1],
    total2: r[S.total2],
    wait1: orNull(r[S.wait1]),
    wait2: orNull(r[S.wait2]),
    waite1: orNull(r[S.waite1]),
    waite2: orNull(r[S.waite2]),
    line1: orNull(r[S.line1]),
    line2: orNull(r[S.line2]),
    selected1: orNull(r[S.selected1]),
    selected2: orNull(r[S.selected2]),
    progress1: r[S.progress1],
    progress2: r[S.progress2],
    lastSync1: r[S.lastSync1],
    lastSync2: r[S.lastSync2],
    distance1: r[S.distance1],
    distance2: r[S.distance2],
    repaint: r[S.repaint] === 1,
    infoRevision: r[S.infoRevision],
  };
}

// ---- Free functions ------------------------------------------------------------

/** `palette`: the eight tool colours of the channel. */
export const moveInfo = (move: PlaybackMove, palette: readonly string[]) =>
  callCore<MoveInfo>('moveInfo', [move, palette]);
export const formatFeed = (info: MoveInfo) => callCore<string | null>('formatFeed', [info]);
export const formatCuttingSpeed = (info: MoveInfo) => callCore<string | null>('formatCuttingSpeed', [info]);
export const syncPathLength = (moves: readonly PlaybackMove[], from: number, to: number) =>
  callCore<number>('syncPathLength', [moves, from, to]);
export const loopBoundStep = (
  bound: LoopBound | string,
  moves: readonly PlaybackMove[],
  isK2: boolean,
  syncPoints: readonly SyncPoint[],
) => callCore<number>('loopBoundStep', [bound, moves, isK2, syncPoints]);
/** Start, the sync points (two channels) or K1's tools (one channel), End. */
export const loopOptions = (
  twoChannel: boolean,
  dialect: string,
  syncPoints: readonly SyncPoint[],
  movesK1: readonly PlaybackMove[],
) => callCore<LoopOption[]>('loopOptions', [twoChannel, dialect, syncPoints, movesK1]);
