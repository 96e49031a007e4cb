// Runs the program pipeline of a long program a slice at a time, yielding to
// the page between slices, so typing, playback and painting go on while the
// core works. The core keeps its last finished result readable (and drawn)
// until the new run ends, so every synchronous reader of the held moves keeps
// working meanwhile. A short program runs at once, as it always did.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import {
  beginPipeline, holdListCopies, pipelineSummary, preparePipeline, runPipeline, stepPipeline, type PipelineInput, type PipelineSummary,
} from '../core/pipeline';
import { afterQueued, urgentPainting } from '../view/paintJob';

/** Texts up to this many characters (both channels) run at once. */
export const SLICED_FROM_CHARS = 250_000;
/** Work per slice before the page gets its turn, ms. */
export const SLICE_MS = 4;
/** Aim of one core step, ms; the step's budget follows what it took. */
export const STEP_MS = 1.5;
const MIN_BUDGET = 256;
/** Units of one call of the work done ahead after a run (moves copied). */
export const PREPARE_BUDGET = 512;
const MAX_BUDGET = 1 << 16;
/** How often the idle work looks again whether the painting it waits for is done, ms. */
export const URGENT_POLL_MS = 8;
/** The longest the idle work waits for such painting, ms. */
export const URGENT_WAIT_MS = 500;
// A run begins with a budget that the interpreter's lines keep within a few
// milliseconds even in WebKit (2 to 5 us a line there): the budget the last
// run ended with was learnt on copying moves, tens of times cheaper a unit.
const START_BUDGET = 1024;
// The budget follows the cost over a window of steps at least this long, not
// per step: WebKit's clock moves in whole milliseconds, so a step of 0.9 ms
// reads as 0 ms, and doubling on every such reading let one step grow to
// tens of milliseconds there.
const WINDOW_MS = 3;

interface Scheduling {
  isInputPending?: () => boolean;
}
const inputPending = (): boolean =>
  !!(globalThis.navigator as (Navigator & { scheduling?: Scheduling }) | undefined)?.scheduling?.isInputPending?.();

/** What a run in slices reports, for benchmarks and tests. */
export interface SlicedRunReport {
  slices: number;
  longestSliceMs: number;
  totalMs: number;
}

/** The core's sliced run and the page's clock, as the scheduler uses them (tests put their own in). */
export interface SchedulerHost {
  begin(input: PipelineInput): void;
  /** One core step of about `budget` units; true once the run has ended. */
  step(budget: number): boolean;
  summary(): PipelineSummary;
  now(): number;
  /** Runs `fn` in a task of its own; returns how to call it off. */
  later(fn: () => void): () => void;
  inputPending(): boolean;
  /** Holds other idle work of the core's (true) while a run is in progress. */
  hold?(on: boolean): void;
  /** Work of the next run done ahead after one has ended; true once nothing is left. */
  prepare?(budget: number): boolean;
  /** Whether painting the user waits for is in progress: the idle work waits for it. */
  urgent?(): boolean;
  /** Runs `fn` after about `ms`; returns how to call it off. */
  after?(fn: () => void, ms: number): () => void;
}

const pageHost: SchedulerHost = {
  begin: beginPipeline,
  step: stepPipeline,
  summary: pipelineSummary,
  now: () => performance.now(),
  later: afterQueued,
  inputPending,
  hold: holdListCopies,
  prepare: preparePipeline,
  urgent: urgentPainting,
  after: (fn, ms) => {
    const id = setTimeout(fn, ms);
    return () => clearTimeout(id);
  },
};

const clampBudget = (b: number) => Math.round(Math.min(MAX_BUDGET, Math.max(MIN_BUDGET, b)));

// Exported for its tests, which check it alone; in the page only `usePipelineSummary` calls it.
export class PipelineScheduler {
  private run = 0;
  private budget = START_BUDGET;
  private cancelNext: (() => void) | null = null;

  constructor(private readonly host: SchedulerHost = pageHost) {}

  /** Begins a run toward `input` (dropping the one in progress); `done` gets its summary. */
  start(input: PipelineInput, done: (s: PipelineSummary, report: SlicedRunReport) => void, failed: (e: unknown) => void): void {
    this.stop();
    const h = this.host;
    h.hold?.(true);
    const id = this.run;
    const report: SlicedRunReport = { slices: 0, longestSliceMs: 0, totalMs: 0 };
    const started = h.now();
    this.budget = START_BUDGET;
    const end = () => h.hold?.(false);
    const bad = failed;
    failed = (e) => {
      end();
      bad(e);
    };
    // While the view paints what the user waits for, the idle work's next
    // step `fn` looks again a little later, up to a limit counted from
    // `since`: true when it was put off.
    const putOff = (since: number, fn: () => void): boolean => {
      if (!h.urgent?.() || !h.after || h.now() - since >= URGENT_WAIT_MS) return false;
      this.cancelNext = h.after(fn, URGENT_POLL_MS);
      return true;
    };
    const slice = () => {
      this.cancelNext = null;
      if (id !== this.run) return;
      const t0 = h.now();
      // The window the budget is judged over: its start and the units done in it.
      let w0 = t0;
      let units = 0;
      let finished = false;
      let t1 = t0;
      try {
        for (;;) {
          const b = this.budget;
          const t = h.now();
          finished = h.step(b);
          t1 = h.now();
          const dt = t1 - t;
          units += b;
          if (dt >= 2 * STEP_MS) {
            // Far over the aim (costlier lines, or a pass over a whole text):
            // cut at once by what this step took.
            this.budget = clampBudget((b * STEP_MS) / dt);
            w0 = t1;
            units = 0;
          } else if (t1 - w0 >= WINDOW_MS) {
            // Follow the window's cost, at most doubling or halving.
            const f = (STEP_MS * units) / (t1 - w0) / b;
            this.budget = clampBudget(b * Math.min(2, Math.max(0.5, f)));
            w0 = t1;
            units = 0;
          }
          if (finished || t1 - t0 >= SLICE_MS || h.inputPending()) break;
        }
      } catch (e) {
        failed(e);
        return;
      }
      const spent = t1 - t0;
      report.slices++;
      report.longestSliceMs = Math.max(report.longestSliceMs, spent);
      if (finished) {
        report.totalMs = h.now() - started;
        let summary: PipelineSummary;
        try {
          summary = h.summary();
        } catch (e) {
          failed(e);
          return;
        }
        try {
          done(summary, report);
        } finally {
          // Unless `done` began another run, the core's idle work (copies of
          // replaced lists, the next edit's work ahead) goes on after the
          // tasks the result queued, and after the painting of the change
          // they begin: an edit's change on the lathe view waited behind it
          // for 5-10 ms in WebKit, a large one for 20-40 ms.
          if (id === this.run) {
            const waitFrom = h.now();
            const release = () => {
              this.cancelNext = null;
              if (putOff(waitFrom, release)) return;
              end();
              aheadFrom = h.now();
              if (h.prepare) this.cancelNext = h.later(ahead);
            };
            this.cancelNext = h.later(release);
          }
        }
        return;
      }
      this.cancelNext = h.later(slice);
    };
    // Slices of the work ahead while the page is idle (not painting what the
    // user waits for, up to the same limit), until a run begins.
    let aheadFrom = 0;
    const ahead = () => {
      this.cancelNext = null;
      if (id !== this.run || putOff(aheadFrom, ahead)) return;
      const t0 = h.now();
      let finished = false;
      try {
        do finished = h.prepare!(PREPARE_BUDGET);
        while (!finished && h.now() - t0 < SLICE_MS && !h.inputPending());
      } catch (e) {
        // Only work ahead: the next run does it itself.
        console.error(e);
        return;
      }
      if (!finished) this.cancelNext = h.later(ahead);
    };
    try {
      h.begin(input);
    } catch (e) {
      failed(e);
      return;
    }
    this.cancelNext = h.later(slice);
  }

  /** Drops the run in progress (the core keeps its last finished result). */
  stop(): void {
    this.run++;
    if (this.cancelNext) this.host.hold?.(false);
    this.cancelNext?.();
    this.cancelNext = null;
  }
}

const isShort = (input: PipelineInput) => input.textK1.length + input.textK2.length < SLICED_FROM_CHARS;

/**
 * The pipeline's summary for `input` (null while there is none): computed at
 * once for short texts, else in slices, the last finished summary standing
 * until the new one is ready.
 */
export function usePipelineSummary(input: PipelineInput | null): PipelineSummary | null {
  const scheduler = useMemo(() => new PipelineScheduler(), []);
  const shown = useRef<PipelineSummary | null>(null);
  const [late, setLate] = useState<{ input: PipelineInput; summary: PipelineSummary } | null>(null);
  const now = useMemo<PipelineSummary | null | undefined>(() => {
    if (!input) {
      scheduler.stop();
      return null;
    }
    if (!isShort(input)) return undefined;
    scheduler.stop();
    try {
      return runPipeline(input);
    } catch (e) {
      console.error(e);
      return null;
    }
  }, [input]);
  useEffect(() => {
    if (now !== undefined || !input) return;
    scheduler.start(input, (summary) => setLate({ input, summary }), (e) => console.error(e));
  }, [input, now]);
  useEffect(() => () => scheduler.stop(), []);
  if (now !== undefined) shown.current = now;
  else if (late && late.input === input) shown.current = late.summary;
  return shown.current;
}
