// A long painting run in slices: a few milliseconds of its steps per task,
// so the page answers input between them. The caller shows nothing of its
// target until `onDone` has run.

export interface PaintJobClock {
  now(): number;
  /** Runs `fn` in a later task; returns how to call it off. */
  later(fn: () => void): () => void;
}

const browserClock: PaintJobClock = {
  now: () => performance.now(),
  later: (fn) => {
    const id = setTimeout(fn, 0);
    return () => clearTimeout(id);
  },
};

// Work per slice: well inside a display frame.
export const SLICE_MS = 6;

export interface PaintJob {
  /** Stops the job for good (ending its steps); `onDone` is never called after this. */
  cancel(): void;
  readonly running: boolean;
}

// Steps between two flushes of a job that flushes its target.
export const STEPS_PER_FLUSH = 4;

/**
 * Runs `steps` a slice at a time, starting in a later task, and `onDone`
 * once after the last step. `flush` makes the target do the work it was
 * handed (a canvas rasterises its paths when it is next read, not when they
 * are stroked): it runs every `stepsPerFlush` steps and at the end of each
 * slice, and a slice's time includes it.
 */
export function startPaintJob(
  steps: Iterator<void, unknown>, onDone: () => void,
  o: { clock?: PaintJobClock; sliceMs?: number; flush?: () => void; stepsPerFlush?: number } = {},
): PaintJob {
  const clock = o.clock ?? browserClock;
  const sliceMs = o.sliceMs ?? SLICE_MS;
  const flush = o.flush;
  const perFlush = flush ? Math.max(1, o.stepsPerFlush ?? STEPS_PER_FLUSH) : 1;
  let stop: (() => void) | null = null;
  let running = true;
  const slice = () => {
    stop = null;
    if (!running) return;
    const t0 = clock.now();
    let unflushed = 0;
    try {
      for (;;) {
        if (steps.next().done) {
          running = false;
          flush?.();
          onDone();
          return;
        }
        if (++unflushed < perFlush) continue;
        flush?.();
        unflushed = 0;
        if (clock.now() - t0 >= sliceMs) break;
      }
    } catch (e) {
      running = false;
      throw e;
    }
    stop = clock.later(slice);
  };
  stop = clock.later(slice);
  return {
    cancel: () => {
      const was = running;
      running = false;
      stop?.();
      stop = null;
      // Lets the steps give back what they hold (a stroke build in the core).
      if (was) steps.return?.(undefined);
    },
    get running() {
      return running;
    },
  };
}
