// The display-frame driver of playback: while the engine plays, one engine
// step per display frame. The engine itself limits a frame to 200 ms and
// scales it by the speed, so the driver hands it plain clock times.
import { FRAME_SLOT } from '../../core/playback';

/** What the driver needs of the document: its clock, frames and visibility. */
export interface FrameClock {
  now(): number;
  requestFrame(callback: () => void): number;
  cancelFrame(id: number): void;
  hidden(): boolean;
  /** Calls `listener` on every change of the document's visibility; answers the unsubscribe. */
  watchVisibility(listener: () => void): () => void;
}

/** The engine's side of a frame. */
export interface FrameEngine {
  /** One engine step at `now`; answers the frame record. */
  frame(now: number): Float64Array;
  /** The document is visible again while playing: hidden time is not caught up. */
  resumeVisible(now: number): void;
}

export const documentClock = (): FrameClock => ({
  now: () => performance.now(),
  requestFrame: (cb) => requestAnimationFrame(() => cb()),
  cancelFrame: (id) => cancelAnimationFrame(id),
  hidden: () => typeof document !== 'undefined' && document.visibilityState === 'hidden',
  watchVisibility(listener) {
    if (typeof document === 'undefined') return () => {};
    document.addEventListener('visibilitychange', listener);
    return () => document.removeEventListener('visibilitychange', listener);
  },
});

export class FrameDriver {
  private request: number | null = null;
  private running = false;
  private lastNow = -Infinity;
  private readonly unwatch: () => void;

  constructor(
    private readonly engine: FrameEngine,
    private readonly clock: FrameClock,
    private readonly onRecord: (record: Float64Array) => void,
  ) {
    this.unwatch = clock.watchVisibility(() => this.visibilityChanged());
  }

  /**
   * The engine's time for "now". The clock and the frames share one time
   * base, and a time is never handed out below the previous one: a negative
   * frame would take program time away from the channels.
   */
  now(): number {
    const t = this.clock.now();
    this.lastNow = Math.max(this.lastNow, t);
    return this.lastNow;
  }

  /** Playback has started: frames are requested until the engine stops. */
  start(): void {
    this.running = true;
    this.schedule();
  }

  /** Playback has stopped: the pending frame is cancelled. */
  stop(): void {
    this.running = false;
    this.cancel();
  }

  get isRunning(): boolean {
    return this.running;
  }

  dispose(): void {
    this.stop();
    this.unwatch();
  }

  private schedule(): void {
    // A hidden document gets no frames; it is picked up again when shown.
    if (!this.running || this.request !== null || this.clock.hidden()) return;
    this.request = this.clock.requestFrame(() => this.tick());
  }

  private cancel(): void {
    if (this.request === null) return;
    this.clock.cancelFrame(this.request);
    this.request = null;
  }

  private tick(): void {
    this.request = null;
    if (!this.running) return;
    const record = this.engine.frame(this.now());
    if (record[FRAME_SLOT.playing] !== 1) this.running = false;
    this.onRecord(record);
    this.schedule();
  }

  private visibilityChanged(): void {
    if (!this.running) return;
    if (this.clock.hidden()) {
      this.cancel();
      return;
    }
    this.engine.resumeVisible(this.now());
    this.schedule();
  }
}
