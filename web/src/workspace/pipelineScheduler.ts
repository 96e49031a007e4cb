// Runs the program pipeline of a long program a slice at a time, yielding to
// the page between slices, so typing, playback and painting go on while the
// core works. The core keeps its last finished result readable (and drawn)
// until the new run ends, so every synchronous reader of the held moves keeps
// working meanwhile. A short program runs at once, as it always did.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { beginPipeline, pipelineSummary, runPipeline, stepPipeline, type PipelineInput, type PipelineSummary } from '../core/pipeline';

/** Texts up to this many characters (both channels) run at once. */
export const SLICED_FROM_CHARS = 250_000;
/** Work per slice before the page gets its turn, ms. */
const SLICE_MS = 4;
/** Aim of one core step, ms; the step's budget follows what it took. */
const STEP_MS = 1.5;
const MIN_BUDGET = 256;
const MAX_BUDGET = 1 << 16;

interface Scheduling {
  isInputPending?: () => boolean;
}
const inputPending = (): boolean =>
  !!(globalThis.navigator as (Navigator & { scheduling?: Scheduling }) | undefined)?.scheduling?.isInputPending?.();

/** Runs `fn` as a task of its own after whatever the page has queued (input first). */
function yieldToPage(fn: () => void): () => void {
  if (typeof MessageChannel === 'undefined') {
    const id = setTimeout(fn, 0);
    return () => clearTimeout(id);
  }
  const ch = new MessageChannel();
  let live = true;
  ch.port1.onmessage = () => {
    ch.port1.close();
    if (live) fn();
  };
  ch.port2.postMessage(null);
  return () => {
    live = false;
    ch.port1.close();
  };
}

/** What a run in slices reports, for benchmarks and tests. */
export interface SlicedRunReport {
  slices: number;
  longestSliceMs: number;
  totalMs: number;
}

export class PipelineScheduler {
  private run = 0;
  private budget = 4096;
  private cancelNext: (() => void) | null = null;

  /** Begins a run toward `input` (dropping the one in progress); `done` gets its summary. */
  start(input: PipelineInput, done: (s: PipelineSummary, report: SlicedRunReport) => void, failed: (e: unknown) => void): void {
    this.stop();
    const id = this.run;
    const report: SlicedRunReport = { slices: 0, longestSliceMs: 0, totalMs: 0 };
    const started = performance.now();
    const slice = () => {
      this.cancelNext = null;
      if (id !== this.run) return;
      const t0 = performance.now();
      let finished = false;
      try {
        for (;;) {
          const t = performance.now();
          finished = stepPipeline(this.budget);
          const dt = performance.now() - t;
          // Follow the step's cost, at most doubling or halving per step.
          const f = dt > 0.05 ? STEP_MS / dt : 2;
          this.budget = Math.round(Math.min(MAX_BUDGET, Math.max(MIN_BUDGET, this.budget * Math.min(2, Math.max(0.5, f)))));
          if (finished || performance.now() - t0 >= SLICE_MS || inputPending()) break;
        }
      } catch (e) {
        failed(e);
        return;
      }
      const spent = performance.now() - t0;
      report.slices++;
      report.longestSliceMs = Math.max(report.longestSliceMs, spent);
      if (finished) {
        report.totalMs = performance.now() - started;
        let summary: PipelineSummary;
        try {
          summary = pipelineSummary();
        } catch (e) {
          failed(e);
          return;
        }
        done(summary, report);
        return;
      }
      this.cancelNext = yieldToPage(slice);
    };
    try {
      beginPipeline(input);
    } catch (e) {
      failed(e);
      return;
    }
    this.cancelNext = yieldToPage(slice);
  }

  /** Drops the run in progress (the core keeps its last finished result). */
  stop(): void {
    this.run++;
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
