// The display-frame driver against the core's engine with a clock the test
// moves by hand: frame gaps are limited once (not twice), the speed scales
// program time once, a hidden page does not catch up, and the store only
// changes when something shown changes.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PlaybackController } from './controller';
import type { FrameClock } from './driver';
import { followActiveLine } from './usePlayback';

class FakeClock implements FrameClock {
  t = 0;
  isHidden = false;
  private next = 1;
  private pending = new Map<number, () => void>();
  private listeners = new Set<() => void>();
  now = () => this.t;
  requestFrame = (cb: () => void) => {
    const id = this.next++;
    this.pending.set(id, cb);
    return id;
  };
  cancelFrame = (id: number) => {
    this.pending.delete(id);
  };
  hidden = () => this.isHidden;
  watchVisibility = (l: () => void) => {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  };
  get requested(): number {
    return this.pending.size;
  }
  /** Moves the clock by `ms` and runs the frames requested until then. */
  frame(ms: number): void {
    this.t += ms;
    const due = [...this.pending.values()];
    this.pending.clear();
    for (const cb of due) cb();
  }
  frames(count: number, ms = 16): void {
    for (let i = 0; i < count; i++) this.frame(ms);
  }
  setHidden(hidden: boolean): void {
    this.isHidden = hidden;
    for (const l of this.listeners) l();
  }
}

// Moves of 100 ms each, so a step count reads as program time.
const moves = (n: number) =>
  Array.from({ length: n }, (_, i) => ({
    type: 'G1', from: { x: 10, z: -i }, to: { x: 10, z: -i - 1 }, lineNumber: i + 1, toolIndex: 0, toolCode: 'T0101',
    durationMs: 100,
  }));

let clock: FakeClock;
let pc: PlaybackController;
beforeEach(() => {
  clock = new FakeClock();
  pc?.dispose();
  pc = new PlaybackController({ clock });
  pc.configure({ mode: '1-channel', cncDialect: 'fanuc' });
  pc.setMoves(2, []);
  pc.setMoves(1, moves(40));
  pc.setLoopEnabled(false);
  pc.setSpeed(1);
  pc.reset();
});

describe('frame driver', () => {
  it.each([
    // speed, gap between two frames (ms), K1 steps after that frame
    [1, 100, 1],
    [1, 1000, 2], // a long gap counts as 200 ms
    [4, 1000, 8], // ... times the speed: 800 ms of program time
    [0.5, 1000, 1],
    [2, 150, 3],
  ])('at speed %s a frame %s ms after the start runs %s steps', (speed, gap, steps) => {
    pc.setSpeed(speed);
    pc.play();
    expect(clock.requested).toBe(1);
    clock.frame(gap);
    expect(pc.snapshot.k1.step).toBe(steps);
  });

  it('adds up short frames at the speed set', () => {
    pc.setSpeed(2);
    pc.play();
    clock.frames(30); // 480 ms of frames at 2x
    expect(pc.snapshot.k1.step).toBe(9);
    expect(pc.progress.current.p1).toBeCloseTo(0.6, 9);
  });

  it('does not catch up the time a hidden page spent', () => {
    pc.play();
    clock.frames(10); // 160 ms
    expect(pc.snapshot.k1.step).toBe(1);
    clock.setHidden(true);
    expect(clock.requested).toBe(0);
    clock.t += 5000;
    clock.setHidden(false);
    expect(clock.requested).toBe(1);
    clock.frame(16);
    // 160 ms before and 16 ms after: the 60 ms already run towards step 2 are dropped too.
    expect(pc.snapshot.k1.step).toBe(1);
    expect(pc.progress.current.p1).toBeCloseTo(0.16, 9);
    expect(pc.snapshot.isPlaying).toBe(true);
  });

  it('a frame time before the previous one does not move the marker back', () => {
    pc.play();
    clock.frame(50);
    clock.t -= 30;
    clock.frame(0);
    expect(pc.progress.current.p1).toBeCloseTo(0.5, 9);
  });

  it('stops asking for frames when the program has ended, and after a pause', () => {
    pc.setMoves(1, moves(3));
    pc.play();
    clock.frames(30);
    expect(pc.snapshot.k1.step).toBe(3);
    expect(pc.snapshot.isPlaying).toBe(false);
    expect(clock.requested).toBe(0);

    pc.setSteps(0, 0);
    pc.play();
    clock.frame(16);
    pc.pause();
    expect(clock.requested).toBe(0);
    expect(pc.snapshot.isPlaying).toBe(false);
  });

  it('notifies the read-outs only when a step, wait or line changes', () => {
    let notified = 0;
    pc.store.subscribe(() => notified++);
    pc.play();
    notified = 0;
    clock.frames(5); // 80 ms: still inside the first move
    expect(notified).toBe(0);
    clock.frames(2); // 112 ms: the first move is done
    expect(notified).toBe(1);
    expect(pc.snapshot.k1).toMatchObject({ step: 1, activeLine: 1 });
  });

  it('dispose stops playing and leaves no frame requested', () => {
    pc.play();
    pc.dispose();
    expect(clock.requested).toBe(0);
    clock.setHidden(true);
    clock.setHidden(false);
    expect(clock.requested).toBe(0);
  });
});

describe('editor line while playing', () => {
  it('follows at most every interval while playing and at once when stopped', () => {
    vi.useFakeTimers();
    try {
      const lines: (number | null)[] = [];
      const off = followActiveLine(pc, 1, (l) => lines.push(l), 150);
      pc.play();
      clock.frames(7); // 112 ms: line 1 reached
      clock.frames(7); // 224 ms: line 2
      expect(lines).toEqual([]);
      vi.advanceTimersByTime(150);
      expect(lines).toEqual([2]);
      clock.frames(7); // line 3
      pc.pause();
      expect(lines).toEqual([2, 3]);
      pc.stepForward();
      expect(lines).toEqual([2, 3, 4]);
      off();
      pc.stepForward();
      vi.advanceTimersByTime(500);
      expect(lines).toEqual([2, 3, 4]);
    } finally {
      vi.useRealTimers();
    }
  });
});
