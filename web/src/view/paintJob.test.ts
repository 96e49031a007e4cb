import { describe, expect, it } from 'vitest';
import type { StrokeBatch, StrokeList } from '../core/view';
import { framePaced, startPaintJob, type FrameSource, type PaintJobClock } from './paintJob';
import { paintStrokes, paintStrokeSteps } from './render';

// A 2-D context that records every call and property set, in order.
function recordingContext() {
  const log: string[] = [];
  const state: Record<string, unknown> = { lineWidth: 1, canvas: undefined };
  const ctx = new Proxy(state, {
    get: (t, name: string) =>
      name in t ? t[name] : (...args: unknown[]) => {
        log.push(`${name}(${args.map((a) => JSON.stringify(a)).join(',')})`);
      },
    set: (t, name: string, v) => {
      t[name] = v;
      log.push(`${name}=${JSON.stringify(v)}`);
      return true;
    },
  }) as unknown as CanvasRenderingContext2D;
  return { ctx, log };
}

// A clock whose time moves on one unit per reading; later tasks queue up
// and run only when the test says so.
function manualClock() {
  let t = 0;
  const queue: (() => void)[] = [];
  const clock: PaintJobClock = {
    now: () => t++,
    later: (fn) => {
      queue.push(fn);
      return () => {
        const i = queue.indexOf(fn);
        if (i >= 0) queue.splice(i, 1);
      };
    },
  };
  const runOne = () => queue.shift()?.();
  const runAll = () => {
    let n = 0;
    while (queue.length) {
      runOne();
      n++;
    }
    return n;
  };
  return { clock, runOne, runAll, pending: () => queue.length };
}

function batch(role: StrokeBatch['role'], slot: number, lines: number[][], width = 1.5): StrokeBatch {
  const points: number[] = [];
  const starts: number[] = [];
  for (const l of lines) {
    starts.push(points.length / 2);
    points.push(...l);
  }
  return {
    role, channel: 1, rapid: false, slot, faded: false, dash: role === 'refLeg' ? [5, 4] : [], width,
    points: new Float32Array(points), polyStarts: new Uint32Array(starts),
  };
}

// Polylines long enough to be split into many paths.
const zigzag = (n: number, y0: number) => Array.from({ length: n * 2 }, (_, i) => (i % 2 === 0 ? i : y0 + ((i * 7) % 13)));
const list: StrokeList = {
  batches: [
    batch('plain', 0, [zigzag(300, 0), zigzag(5, 40), zigzag(90, 80)]),
    batch('plain', 3, [zigzag(200, 120)], 2),
    batch('refLeg', 0, [[10, 10, 10, 60]]),
  ],
  arrowTips: new Float32Array([10, 55]),
};

// Steps of a painting: one per path stroked.
const pathsOnce = (log: string[]) => log.filter((l) => l.startsWith('stroke(')).length;

describe('painting a slice at a time', () => {
  it('makes the same calls as painting at once, over several slices, and finishes once', () => {
    const once = recordingContext();
    const boxOnce = paintStrokes(once.ctx, list, false);

    const sliced = recordingContext();
    const c = manualClock();
    let done = 0;
    // Strokes made by the time of each flush.
    const flushedAt: number[] = [];
    let box: unknown = null;
    const steps = (function* () {
      box = yield* paintStrokeSteps(sliced.ctx, list, false, undefined, { scratch: null });
    })();
    const job = startPaintJob(steps, () => done++, {
      clock: c.clock, sliceMs: 1, stepsPerFlush: 2, flush: () => flushedAt.push(pathsOnce(sliced.log)),
    });
    // Nothing is painted in the task that starts the job.
    expect(sliced.log).toEqual([]);
    const tasks = c.runAll();
    expect(tasks).toBeGreaterThan(3);
    // A flush every second stroke, the last one after the last stroke.
    const strokes = pathsOnce(once.log);
    expect(flushedAt.at(-1)).toBe(strokes);
    expect(flushedAt.every((n, i) => n - (flushedAt[i - 1] ?? 0) <= 2)).toBe(true);
    expect(done).toBe(1);
    expect(job.running).toBe(false);
    expect(sliced.log).toEqual(once.log);
    expect(box).toEqual(boxOnce);
  });

  it('drops a cancelled job for good and lets its successor finish alone', () => {
    const c = manualClock();
    const first = recordingContext();
    const second = recordingContext();
    const finished: string[] = [];
    const a = startPaintJob(paintStrokeSteps(first.ctx, list, false), () => finished.push('a'), { clock: c.clock, sliceMs: 3 });
    c.runOne();
    const partial = first.log.length;
    expect(partial).toBeGreaterThan(0);
    a.cancel();
    const b = startPaintJob(paintStrokeSteps(second.ctx, list, false), () => finished.push('b'), { clock: c.clock, sliceMs: 3 });
    c.runAll();
    expect(finished).toEqual(['b']);
    expect(first.log.length).toBe(partial);
    expect(a.running).toBe(false);
    expect(b.running).toBe(false);
    const once = recordingContext();
    paintStrokes(once.ctx, list, false);
    expect(second.log).toEqual(once.log);
    expect(first.log).toEqual(once.log.slice(0, partial));
  });

  it('waits for a promise a step yields without a slice meanwhile, either way it settles, and not once called off', async () => {
    for (const outcome of ['resolves', 'rejects', 'called off'] as const) {
      const c = manualClock();
      let settle!: () => void;
      const waited = new Promise<void>((resolve, reject) => {
        settle = outcome === 'rejects' ? () => reject(new Error('elsewhere')) : resolve;
      });
      waited.catch(() => {});
      const done: string[] = [];
      const job = startPaintJob((function* () {
        done.push('before');
        yield waited;
        done.push('after');
      })(), () => done.push('done'), { clock: c.clock });
      c.runAll();
      expect(done, outcome).toEqual(['before']);
      expect(job.running).toBe(true);
      if (outcome === 'called off') job.cancel();
      settle();
      await waited.catch(() => {});
      await Promise.resolve();
      c.runAll();
      expect(done, outcome).toEqual(outcome === 'called off' ? ['before'] : ['before', 'after', 'done']);
    }
  });

  it('ends a job whose step throws: its error goes to onError, onDone never runs and no later slice comes', () => {
    const c = manualClock();
    const errors: unknown[] = [];
    let done = 0;
    let stepsRun = 0;
    const steps = (function* () {
      for (;;) {
        if (++stepsRun === 5) throw new Error('step five');
        yield;
      }
    })();
    const job = startPaintJob(steps, () => done++, { clock: c.clock, sliceMs: 2, onError: (e) => errors.push(e) });
    expect(() => c.runAll()).not.toThrow();
    expect(errors.map((e) => (e as Error).message)).toEqual(['step five']);
    expect(done).toBe(0);
    expect(stepsRun).toBe(5);
    expect(job.running).toBe(false);
    // Without onError the slice throws it on, and the job is over all the same.
    const bare = startPaintJob((function* () {
      yield;
      throw new Error('bare');
    })(), () => done++, { clock: c.clock });
    expect(() => c.runAll()).toThrow('bare');
    expect(bare.running).toBe(false);
    expect(done).toBe(0);
  });

  it('doubles the time of each slice after the first up to growToMs', () => {
    // Each step takes one unit of time.
    let t = 0;
    const queue: (() => void)[] = [];
    const clock: PaintJobClock = { now: () => t, later: (fn) => (queue.push(fn), () => {}) };
    const steps = (function* () {
      for (let i = 0; i < 100; i++) {
        t++;
        yield;
      }
    })();
    startPaintJob(steps, () => {}, { clock, sliceMs: 3, growToMs: 10 });
    const slices: number[] = [];
    while (queue.length) {
      const t0 = t;
      queue.shift()!();
      slices.push(t - t0);
    }
    expect(slices.slice(0, 6)).toEqual([3, 6, 10, 10, 10, 10]);
  });

  it('sizes flushes by what they cost, keeps slices near their time, and ignores flushes that had nothing to do', () => {
    // Time moves only in flushes: 1 unit per step handed over since the last one.
    let t = 0;
    const queue: (() => void)[] = [];
    const clock: PaintJobClock = { now: () => t, later: (fn) => (queue.push(fn), () => {}) };
    let handed = 0;
    const sizes: number[] = [];
    const slices: number[] = [];
    const steps = (function* () {
      // Twenty steps with nothing to flush (a build), then painting.
      for (let i = 0; i < 20; i++) yield;
      for (let i = 0; i < 400; i++) {
        handed++;
        yield;
      }
    })();
    let done = 0;
    startPaintJob(steps, () => done++, {
      clock, sliceMs: 12, flushMs: 3,
      flush: () => {
        if (handed === 0) return false;
        sizes.push(handed);
        t += handed;
        handed = 0;
      },
    });
    while (queue.length) {
      const t0 = t;
      queue.shift()!();
      slices.push(t - t0);
    }
    expect(done).toBe(1);
    expect(sizes.reduce((a, b) => a + b, 0)).toBe(400);
    // The first flush of the painting is small however many empty ones came
    // before; later ones stay near 3 units and no slice runs far past 12.
    expect(sizes[0]).toBeLessThanOrEqual(2);
    expect(Math.max(...sizes)).toBeLessThanOrEqual(6);
    expect(sizes.slice(3, -1).every((n) => n >= 2)).toBe(true);
    expect(Math.max(...slices)).toBeLessThanOrEqual(12 + 6);
  });

  // Steps that cost time themselves while flushes cost nothing (a canvas
  // that rasterises as it is stroked): flushes look cheap, yet no slice may
  // run past its time waiting for the next one.
  it.each([
    { name: 'flushes sized by their cost', o: { flushMs: 3 }, stepCost: 1 },
    { name: 'a flush every few steps', o: { stepsPerFlush: 4 }, stepCost: 3 },
  ])('ends a slice on time between flushes, flushed: $name', ({ o, stepCost }) => {
    let t = 0;
    const queue: (() => void)[] = [];
    const clock: PaintJobClock = { now: () => t, later: (fn) => (queue.push(fn), () => {}) };
    let unflushed = 0;
    const steps = (function* () {
      for (let i = 0; i < 300; i++) {
        t += stepCost;
        unflushed++;
        yield;
      }
    })();
    let done = 0;
    startPaintJob(steps, () => done++, { clock, sliceMs: 6, ...o, flush: () => void (unflushed = 0) });
    const slices: number[] = [];
    while (queue.length) {
      const t0 = t;
      queue.shift()!();
      slices.push(t - t0);
      // Every slice ends with its steps flushed.
      expect(unflushed).toBe(0);
    }
    expect(done).toBe(1);
    expect(Math.max(...slices)).toBeLessThanOrEqual(6 + stepCost);
  });

});

// An engine that renders only when no task is queued (as WebKitGTK does):
// time moves in the steps of the tasks; a frame comes once the queue is
// empty and a frame interval has passed, and the time jumps there when
// nothing else is to be done.
function starvingEngine() {
  let t = 0;
  let lastFrame = 0;
  const tasks: (() => void)[] = [];
  const frameFns: (() => void)[] = [];
  const timers: { at: number; fn: () => void }[] = [];
  const frames: number[] = [];
  const cancelIn = <T>(list: T[], x: T) => () => {
    const i = list.indexOf(x);
    if (i >= 0) list.splice(i, 1);
  };
  const clock: PaintJobClock = { now: () => t, later: (fn) => (tasks.push(fn), cancelIn(tasks, fn)) };
  const source: FrameSource = {
    now: () => t,
    nextFrame: (fn) => (frameFns.push(fn), cancelIn(frameFns, fn)),
    timeout: (fn, ms) => {
      const x = { at: t + ms, fn };
      timers.push(x);
      return cancelIn(timers, x);
    },
  };
  const run = (limit: number) => {
    while (t < limit && (tasks.length || frameFns.length || timers.length)) {
      if (tasks.length) {
        tasks.shift()!();
        continue;
      }
      const due = timers.filter((x) => x.at <= t);
      if (due.length) {
        for (const x of due) {
          timers.splice(timers.indexOf(x), 1);
          x.fn();
        }
        continue;
      }
      const next = Math.max(t, lastFrame + 16);
      if (next > limit) break;
      t = lastFrame = next;
      frames.push(t);
      for (const fn of frameFns.splice(0)) fn();
    }
  };
  return { clock, source, run, frames, advance: (ms: number) => (t += ms) };
}

describe('paint jobs paced by frames', () => {
  // Slices of 6 ms, queued at once by the plain clock, by the paced one after a frame once one is due.
  const job = (paced: boolean) => {
    const e = starvingEngine();
    const steps = (function* () {
      for (let i = 0; i < 40; i++) {
        e.advance(6);
        yield;
      }
    })();
    let done = 0;
    const clock = paced ? framePaced(e.clock, e.source) : e.clock;
    // Something keeps asking for frames, as the view's frame loop does.
    const loop = () => e.source.nextFrame(loop);
    loop();
    startPaintJob(steps, () => done++, { clock, sliceMs: 6 });
    e.run(2000);
    const gaps = e.frames.map((f, i) => f - (e.frames[i - 1] ?? 0));
    return { done, longestGap: Math.max(...gaps), frames: e.frames.length };
  };

  it('lets frames come between slices in an engine that renders only when no task is queued', () => {
    const plain = job(false);
    const paced = job(true);
    expect(plain.done).toBe(1);
    expect(paced.done).toBe(1);
    // The plain chain holds the frame off for all its 240 ms.
    expect(plain.longestGap).toBeGreaterThan(200);
    expect(paced.longestGap).toBeLessThanOrEqual(16 + 6);
  });

  it('queues at once within a frame, waits for one when it is due, and runs without frames after its wait', () => {
    const e = starvingEngine();
    const clock = framePaced(e.clock, e.source);
    const ran: string[] = [];
    // No frame seen yet: the first task waits for one.
    clock.later(() => ran.push('first'));
    e.run(1);
    expect(ran).toEqual([]);
    e.run(20);
    expect(ran).toEqual(['first']);
    // Right after a frame: at once.
    clock.later(() => ran.push('soon'));
    expect(ran).toEqual(['first']);
    e.run(e.clock.now() + 0.5);
    expect(ran).toEqual(['first', 'soon']);
    // Within the frame's time: at once; past it, it waits (and, called off there, never runs).
    e.advance(15);
    clock.later(() => ran.push('within'));
    e.run(e.clock.now() + 0.5);
    expect(ran).toEqual(['first', 'soon', 'within']);
    e.advance(1);
    const stop = clock.later(() => ran.push('called off'));
    stop();
    e.run(200);
    expect(ran).toEqual(['first', 'soon', 'within']);
  });

  it('does not wait for ever where no frame comes (a hidden page)', () => {
    let t = 0;
    const tasks: (() => void)[] = [];
    const timers: (() => void)[] = [];
    const source: FrameSource = { now: () => t, nextFrame: () => () => {}, timeout: (fn) => (timers.push(fn), () => {}) };
    const clock = framePaced({ now: () => t, later: (fn) => (tasks.push(fn), () => {}) }, source);
    let ran = 0;
    clock.later(() => ran++);
    expect(tasks.length).toBe(0);
    t += 100;
    timers.shift()!();
    tasks.shift()!();
    expect(ran).toBe(1);
  });
});
