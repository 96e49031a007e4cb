// The page's side of the playback engine: it feeds the engine its inputs,
// runs its operations, drives it once per display frame and keeps what the
// read-outs show in a store. Per frame only the engine's small record of
// numbers is read; the full published values are fetched only when the
// selections or the move information changed.
import {
  FRAME_SLOT, clearSyncWaits, formatCuttingSpeed, formatFeed, jumpToSyncPoint, loopOptions, pausePlayback,
  playbackConfigure, playbackFrame, playbackSetLoop, playbackSetMoves, playbackSetMovesFromPipeline, playbackSetSpeed,
  playbackSetSyncSource, playbackState, resetPlayback, resumePlaybackVisible, seekBoth, selectPlaybackLine,
  selectSyncRow, setSteps, showPlaybackLine, startPlayback, stepBoth, stepChannel,
  type LoopOption, type MoveInfo, type PlaybackChannel, type PlaybackChannelNumber, type PlaybackMachineConfig,
  type PlaybackMove, type PlaybackPublished, type StepUnit,
} from '../../core/playback';
import type { SyncPoint } from '../../core/sync';
import { createStore, shallowEqual, type Store } from './store';
import { FrameDriver, documentClock, type FrameClock, type FrameEngine } from './driver';

export interface ChannelSnapshot {
  step: number;
  total: number;
  /** 1-based. */
  activeLine: number | null;
  selected: number | null;
  /** Code the channel waits on. */
  waitingFor: number | null;
  /** Channel a WAITE waits for. */
  waiteFor: number | null;
  lastSyncStep: number;
  /** Path length since the last sync point, mm. */
  syncDistance: number;
  info: MoveInfo | null;
  feedText: string | null;
  cuttingText: string | null;
}

export interface PlaybackSnapshot {
  isPlaying: boolean;
  speed: number;
  loopEnabled: boolean;
  /** Loop option ids of the From and To choices. */
  loopFrom: string;
  loopTo: string;
  loopOptions: LoopOption[];
  stepUnit: StepUnit;
  k1: ChannelSnapshot;
  k2: ChannelSnapshot;
}

const EMPTY_CHANNEL: ChannelSnapshot = {
  step: 0, total: 0, activeLine: null, selected: null, waitingFor: null, waiteFor: null, lastSyncStep: -1,
  syncDistance: 0, info: null, feedText: null, cuttingText: null,
};

export const LOOP_START_ID = 'start:';
export const LOOP_END_ID = 'end:';

export const initialSnapshot = (): PlaybackSnapshot => ({
  isPlaying: false, speed: 1, loopEnabled: false, loopFrom: LOOP_START_ID, loopTo: LOOP_END_ID, loopOptions: [],
  stepUnit: 'moves', k1: EMPTY_CHANNEL, k2: EMPTY_CHANNEL,
});

/** The engine in the wasm module. */
export const coreFrameEngine: FrameEngine = {
  frame: (now) => playbackFrame(now),
  resumeVisible: (now) => {
    resumePlaybackVisible(now);
  },
};

export interface PlaybackControllerOptions {
  clock?: FrameClock;
  engine?: FrameEngine;
}

const S = FRAME_SLOT;
const orNull = (v: number): number | null => (Number.isNaN(v) ? null : v);

export class PlaybackController {
  readonly store: Store<PlaybackSnapshot> = createStore(initialSnapshot());
  /** Progress of each channel's move in progress (0..1), read by the canvas when it paints. */
  readonly progress = { current: { p1: 0, p2: 0 } };
  /** Asks the canvas to repaint (its `markDirty`). */
  onRepaint: (() => void) | null = null;
  /** After a reset: both editors go back to their first line. */
  onReset: (() => void) | null = null;
  /** Lines of a channel's current text, for stepping by program lines. */
  lineCount: (channel: PlaybackChannelNumber) => number = () => 1;

  private readonly driver: FrameDriver;
  private infoRevision = NaN;
  private disposed = false;

  constructor(options: PlaybackControllerOptions = {}) {
    this.driver = new FrameDriver(options.engine ?? coreFrameEngine, options.clock ?? documentClock(), (r) =>
      this.frameRecord(r),
    );
  }

  get snapshot(): PlaybackSnapshot {
    return this.store.get();
  }

  // ---- inputs ------------------------------------------------------------------

  configure(config: PlaybackMachineConfig): void {
    this.run(() => playbackConfigure(config));
  }

  /** The channel's final moves straight from the program pipeline's, inside the module. */
  setMovesFromPipeline(channel: PlaybackChannelNumber): void {
    this.run(() => playbackSetMovesFromPipeline(channel));
  }

  setMoves(channel: PlaybackChannelNumber, moves: readonly PlaybackMove[]): void {
    this.run(() => playbackSetMoves(channel, moves));
  }

  /** Sync points and the interpreted texts the points come from. */
  setSyncSource(syncPoints: readonly SyncPoint[], textK1: string, textK2: string): void {
    this.run(() => playbackSetSyncSource(syncPoints, textK1, textK2));
  }

  /**
   * What the loop choices offer: Start, one per sync point (two channels)
   * or one per K1 tool in order of first appearance (one channel), End.
   */
  setLoopSource(twoChannel: boolean, dialect: string, syncPoints: readonly SyncPoint[], toolCodesK1: readonly string[]): void {
    try {
      const options = loopOptions(twoChannel, dialect, syncPoints, twoChannel ? [] : toolCodesK1.map((toolCode) => ({ toolCode })));
      this.store.update((s) => ({ ...s, loopOptions: options }));
      // The bounds are looked up again in the new moves and points.
      if (this.snapshot.loopEnabled) this.applyLoop();
    } catch (e) {
      console.error(e);
    }
  }

  // ---- transport ------------------------------------------------------------------

  play(): void {
    this.run(() => startPlayback(this.driver.now()));
  }
  pause(): void {
    this.run(() => pausePlayback());
  }
  toggle(): void {
    if (this.snapshot.isPlaying) this.pause();
    else this.play();
  }
  reset(): void {
    this.run(() => resetPlayback());
    this.onReset?.();
  }
  setSteps(k1: number, k2: number): void {
    this.run(() => setSteps(k1, k2));
  }
  stepBoth(d1: number, d2: number): void {
    this.run(() => stepBoth(d1, d2));
  }
  seek(value: number): void {
    this.run(() => seekBoth(value));
  }
  /** ⏮: paused at the start of both channels. */
  toStart(): void {
    this.pause();
    this.setSteps(0, 0);
  }
  /** ⏪ and the step-back key. */
  stepBack(): void {
    this.pause();
    this.stepBoth(-1, -1);
  }
  /** ⏩ and the step-forward key. */
  stepForward(): void {
    this.pause();
    this.stepBoth(1, 1);
  }
  /** ⏭: paused at the end of both channels. */
  toEnd(): void {
    this.pause();
    const { k1, k2 } = this.snapshot;
    this.setSteps(k1.total, k2.total);
  }
  /** One channel by one move or one program line, by the step unit in use. */
  stepChannel(channel: PlaybackChannelNumber, direction: 1 | -1): void {
    const unit = this.snapshot.stepUnit;
    this.run(() => stepChannel(channel, direction, unit, unit === 'all' ? Math.max(1, this.lineCount(channel)) : 1));
  }
  setStepUnit(unit: StepUnit): void {
    this.store.update((s) => (s.stepUnit === unit ? s : { ...s, stepUnit: unit }));
  }
  setSpeed(speed: number): void {
    this.run(() => playbackSetSpeed(speed));
  }
  setLoopEnabled(enabled: boolean): void {
    this.store.update((s) => ({ ...s, loopEnabled: enabled }));
    this.applyLoop();
  }
  setLoopFrom(id: string): void {
    this.store.update((s) => ({ ...s, loopFrom: id }));
    this.applyLoop();
  }
  setLoopTo(id: string): void {
    this.store.update((s) => ({ ...s, loopTo: id }));
    this.applyLoop();
  }

  // ---- sync points and lines --------------------------------------------------------

  jumpToSyncPoint(lineText: string): void {
    this.run(() => jumpToSyncPoint(lineText));
  }
  selectSyncRow(point: SyncPoint): void {
    this.run(() => selectSyncRow(point));
  }
  clearSyncWaits(): void {
    this.run(() => clearSyncWaits());
  }
  /** Every change of a program text: playback stops and the waits are cleared. */
  textChanged(): void {
    this.run(() => {
      pausePlayback();
      return clearSyncWaits();
    });
  }
  selectLine(channel: PlaybackChannelNumber, line: number): void {
    this.run(() => selectPlaybackLine(channel, line));
  }
  showLine(channel: PlaybackChannelNumber, line: number): void {
    this.run(() => showPlaybackLine(channel, line));
  }
  /** Takes over the engine's values after an operation made elsewhere. */
  refresh(): void {
    this.run(() => playbackState());
  }

  /** The workspace goes away: playing stops and no frame stays requested. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.driver.dispose();
    try {
      pausePlayback();
    } catch (e) {
      console.error(e);
    }
  }

  // ---- internals -------------------------------------------------------------------

  private applyLoop(): void {
    const s = this.snapshot;
    this.run(() => playbackSetLoop(s.loopEnabled, s.loopFrom, s.loopTo));
  }

  /** Runs an engine operation; a failure leaves the read-outs as they were. */
  private run(op: () => PlaybackPublished): void {
    if (this.disposed) return;
    let published: PlaybackPublished;
    try {
      published = op();
    } catch (e) {
      console.error(e);
      return;
    }
    this.apply(published);
  }

  private apply(p: PlaybackPublished): void {
    const s = this.snapshot;
    const k1 = channelSnapshot(s.k1, p.k1);
    const k2 = channelSnapshot(s.k2, p.k2);
    this.progress.current.p1 = p.k1.progress;
    this.progress.current.p2 = p.k2.progress;
    this.infoRevision = NaN;
    if (k1 !== s.k1 || k2 !== s.k2 || s.isPlaying !== p.isPlaying || s.speed !== p.speed || s.loopEnabled !== p.loopEnabled) {
      this.store.set({ ...s, isPlaying: p.isPlaying, speed: p.speed, loopEnabled: p.loopEnabled, k1, k2 });
    }
    if (p.isPlaying) this.driver.start();
    else this.driver.stop();
    this.onRepaint?.();
  }

  private frameRecord(r: Float64Array): void {
    this.progress.current.p1 = r[S.progress1];
    this.progress.current.p2 = r[S.progress2];
    const revision = r[S.infoRevision];
    if (!Number.isNaN(this.infoRevision) && revision !== this.infoRevision) {
      // Selections or move information moved: the one case that needs the full values.
      this.run(() => playbackState());
      this.infoRevision = revision;
      return;
    }
    this.infoRevision = revision;
    const s = this.snapshot;
    const k1 = channelFromRecord(s.k1, r, 1);
    const k2 = channelFromRecord(s.k2, r, 2);
    const isPlaying = r[S.playing] === 1;
    const speed = r[S.speed];
    if (k1 !== s.k1 || k2 !== s.k2 || isPlaying !== s.isPlaying || speed !== s.speed) {
      this.store.set({ ...s, isPlaying, speed, k1, k2 });
    }
    if (r[S.repaint] === 1 || k1.step !== s.k1.step || k2.step !== s.k2.step) this.onRepaint?.();
  }
}

function channelFromRecord(cur: ChannelSnapshot, r: Float64Array, c: 1 | 2): ChannelSnapshot {
  const one = c === 1;
  const next: ChannelSnapshot = {
    ...cur,
    step: r[one ? S.step1 : S.step2],
    total: r[one ? S.total1 : S.total2],
    waitingFor: orNull(r[one ? S.wait1 : S.wait2]),
    waiteFor: orNull(r[one ? S.waite1 : S.waite2]),
    activeLine: orNull(r[one ? S.line1 : S.line2]),
    selected: orNull(r[one ? S.selected1 : S.selected2]),
    lastSyncStep: r[one ? S.lastSync1 : S.lastSync2],
    syncDistance: r[one ? S.distance1 : S.distance2],
  };
  return shallowEqual(cur, next) ? cur : next;
}

function channelSnapshot(cur: ChannelSnapshot, p: PlaybackChannel): ChannelSnapshot {
  const sameInfo = cur.info === p.moveInfo || (!!cur.info && !!p.moveInfo && shallowEqual(cur.info, p.moveInfo));
  const info = sameInfo ? cur.info : p.moveInfo;
  let feedText = cur.feedText;
  let cuttingText = cur.cuttingText;
  if (!sameInfo) {
    feedText = info ? formatFeed(info) : null;
    cuttingText = info ? formatCuttingSpeed(info) : null;
  }
  const next: ChannelSnapshot = {
    step: p.step,
    total: p.total,
    activeLine: p.activeLine,
    selected: p.selected,
    waitingFor: p.waitingFor,
    waiteFor: p.waiteFor,
    lastSyncStep: p.lastSyncStep,
    syncDistance: p.syncDistance,
    info,
    feedText,
    cuttingText,
  };
  return shallowEqual(cur, next) ? cur : next;
}
