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

// Later tasks by messages: a chain of zero timeouts is held back by 4 ms a
// link after the first few, idle time a slice of a few milliseconds would
// add to a long painting. The page still renders and takes input between.
export const messageClock: PaintJobClock = {
  now: () => performance.now(),
  later: (fn) => afterQueued(fn),
};

/** Runs `fn` as a task of its own after whatever the page has queued (input first); returns how to call it off. */
export function afterQueued(fn: () => void): () => void {
  if (typeof MessageChannel === 'undefined') return browserClock.later(fn);
  const channel = new MessageChannel();
  let live = true;
  channel.port1.onmessage = () => {
    channel.port1.close();
    if (live) fn();
  };
  channel.port2.postMessage(null);
  return () => {
    live = false;
    channel.port1.close();
  };
}

// Work per slice: well inside a display frame.
export const SLICE_MS = 6;

// A display frame.
export const FRAME_MS = 16;
// How long a paint job waits for a frame at most (a hidden page has none).
export const FRAME_WAIT_MS = 100;

/** What a frame-paced clock needs of the page: its clock and its frames. */
export interface FrameSource {
  now(): number;
  /** Calls `fn` at the next frame; returns how to call it off. */
  nextFrame(fn: () => void): () => void;
  /** Calls `fn` after `ms` at the latest; returns how to call it off. */
  timeout(fn: () => void, ms: number): () => void;
}

const browserFrames: FrameSource = {
  now: () => performance.now(),
  nextFrame: (fn) => {
    const id = requestAnimationFrame(fn);
    return () => cancelAnimationFrame(id);
  },
  timeout: (fn, ms) => {
    const id = setTimeout(fn, ms);
    return () => clearTimeout(id);
  },
};

/**
 * `base`, but a later task waits for a frame first once one is due (the
 * last frame seen is a frame's time ago or more). WebKitGTK runs queued
 * tasks back to back and renders only when none is left, so slices queued
 * at once, with the page's own tasks between them, held its frames off for
 * 40 ms and more; an engine that renders between tasks by itself renders
 * the due frame next anyway, and the wait costs it nothing. The frames are
 * watched while jobs keep asking.
 */
export function framePaced(base: PaintJobClock, frames: FrameSource = browserFrames): PaintJobClock {
  let lastFrame = -Infinity;
  let lastAsk = -Infinity;
  let watching = false;
  const watch = () => {
    if (watching) return;
    watching = true;
    const seen = () => {
      lastFrame = frames.now();
      // A second without a job asking ends the watch.
      if (lastFrame - lastAsk < 1000) frames.nextFrame(seen);
      else watching = false;
    };
    frames.nextFrame(seen);
  };
  return {
    now: base.now,
    later: (fn) => {
      if (typeof requestAnimationFrame !== 'function' && frames === browserFrames) return base.later(fn);
      lastAsk = frames.now();
      watch();
      if (lastAsk - lastFrame < FRAME_MS) return base.later(fn);
      let stop: (() => void) | null = null;
      let waits: (() => void)[] = [];
      const go = () => {
        if (stop) return;
        for (const w of waits) w();
        waits = [];
        // After the frame's rendering, not inside its callbacks.
        stop = base.later(fn);
      };
      waits = [frames.nextFrame(go), frames.timeout(go, FRAME_WAIT_MS)];
      return () => {
        for (const w of waits) w();
        waits = [];
        stop?.();
        stop = () => {};
      };
    },
  };
}

// The clocks of the view's paint jobs, each slice after a frame where one is
// due: timeouts for the minimap's pictures, messages for the path layer's
// (a whole new picture, whose slices a chain of timeouts held back by 4 ms
// each, and an edit's region).
export const pacedTimeoutClock = framePaced(browserClock);
export const pacedMessageClock = framePaced(messageClock);

/**
 * What a step of a paint job yields: nothing, or work done elsewhere (a
 * worker's) that the job waits for without running a slice meanwhile.
 */
export type PaintStep = void | PromiseLike<unknown>;

export interface PaintJob {
  /** Stops the job for good (ending its steps); `onDone` is never called after this. */
  cancel(): void;
  readonly running: boolean;
}

// Steps between two flushes of a job that flushes its target.
export const STEPS_PER_FLUSH = 4;
// The most steps between two flushes of a job that sizes its flushes by time.
export const MAX_STEPS_PER_FLUSH = 8;

/**
 * Runs `steps` a slice at a time, starting in a later task, and `onDone`
 * once after the last step. `flush` makes the target do the work it was
 * handed (a canvas rasterises its paths when it is next read, not when they
 * are stroked): it runs every `stepsPerFlush` steps and at the end of each
 * slice, and a slice's time includes it.
 *
 * With `flushMs` the steps between flushes follow what the flushes cost: as
 * many as make a flush take about that long (the work a flush does grows
 * with what the steps handed over, unknown beforehand), and a slice ends
 * early when the next flush would take it past its time. A flush that
 * returns false had nothing to do and is not counted.
 *
 * A slice also ends, with a flush, once its steps alone have taken its time.
 *
 * With `growToMs` each slice after the first has twice the time of the one
 * before, up to that: a job the next input (a wheel step) would call off
 * gives way to it soon, one that runs on spends less of its time waiting
 * for the frames between its slices.
 *
 * A step that yields a promise ends its slice; the next one starts once the
 * promise is settled (whichever way: the steps read the outcome themselves).
 *
 * A step that throws ends the job: `onError` gets the error (without it the
 * slice throws it on), and `onDone` is never called.
 */
export function startPaintJob(
  steps: Iterator<PaintStep, unknown>, onDone: () => void,
  o: {
    clock?: PaintJobClock; sliceMs?: number; growToMs?: number; flush?: () => unknown; stepsPerFlush?: number; flushMs?: number;
    onError?: (e: unknown) => void;
  } = {},
): PaintJob {
  const clock = o.clock ?? browserClock;
  let sliceMs = o.sliceMs ?? SLICE_MS;
  const flush = o.flush;
  const flushMs = flush ? o.flushMs : undefined;
  let perFlush = flush ? Math.max(1, o.stepsPerFlush ?? (flushMs === undefined ? STEPS_PER_FLUSH : 1)) : 1;
  // What the last counted flush took.
  let lastFlush = 0;
  const doFlush = () => {
    if (flushMs === undefined) {
      flush?.();
      return;
    }
    const t = clock.now();
    if (flush!() === false) return;
    lastFlush = clock.now() - t;
    if (lastFlush > flushMs) perFlush = Math.max(1, perFlush >> 1);
    else if (lastFlush < flushMs / 2) perFlush = Math.min(MAX_STEPS_PER_FLUSH, perFlush * 2);
  };
  let stop: (() => void) | null = null;
  let running = true;
  const slice = () => {
    stop = null;
    if (!running) return;
    const t0 = clock.now();
    let unflushed = 0;
    try {
      for (;;) {
        const step = steps.next();
        if (step.done) {
          running = false;
          doFlush();
          onDone();
          return;
        }
        if (step.value) {
          doFlush();
          const go = () => {
            if (running) stop = clock.later(slice);
          };
          step.value.then(go, go);
          // Calling off meanwhile leaves nothing to stop: `go` then does nothing.
          stop = null;
          return;
        }
        // A target that does its work as it is handed it (WebKit's canvas
        // rasterises at each stroke, and a flush then costs nothing) makes
        // the steps the slow part: the slice ends on time between flushes too,
        // flushed, so no step's work is left to the next task.
        if (++unflushed < perFlush && clock.now() - t0 < sliceMs) continue;
        doFlush();
        unflushed = 0;
        if (clock.now() - t0 + lastFlush >= sliceMs) break;
      }
    } catch (e) {
      running = false;
      if (!o.onError) throw e;
      o.onError(e);
      return;
    }
    if (o.growToMs !== undefined) sliceMs = Math.min(o.growToMs, Math.max(sliceMs, 2 * sliceMs));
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

// ---- painting the user waits for ----
// The page's work for the next edit (copies of replaced move lists, the
// pipeline's work ahead) queues its slices in between an edit's painting,
// which showed its change a few slices of theirs later (20-40 ms in WebKit).
// A view names here, by a test read whenever asked, whether such painting
// is in progress; that work waits meanwhile.
const urgentTests = new Set<() => boolean>();

/** Adds a test of whether painting the user waits for is in progress; returns how to remove it. */
export function addUrgentPainting(test: () => boolean): () => void {
  urgentTests.add(test);
  return () => urgentTests.delete(test);
}

/** Whether painting the user waits for is in progress on the page. */
export function urgentPainting(): boolean {
  for (const test of urgentTests) {
    if (test()) return true;
  }
  return false;
}

/**
 * Runs `fn` once the page is idle, or after `timeoutMs` at the latest;
 * returns how to call it off.
 */
export function whenIdle(fn: () => void, timeoutMs = 1000): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(fn, { timeout: timeoutMs });
    return () => cancelIdleCallback(id);
  }
  const id = setTimeout(fn, Math.min(timeoutMs, 200));
  return () => clearTimeout(id);
}
