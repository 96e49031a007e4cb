import { describe, expect, it } from 'vitest';
import type { PipelineInput, PipelineSummary } from '../core/pipeline';
import { PipelineScheduler, SLICE_MS, URGENT_WAIT_MS, type SchedulerHost } from './pipelineScheduler';

// A run as the core does it: stages of units, each with its cost per unit in
// microseconds; a stage with `passMs` is a pass over a whole text, taken by
// one step alone whatever its budget.
interface Stage {
  units?: number;
  usPerUnit?: number;
  passMs?: number;
}

// A simulated core on a simulated clock: the time moves on only by the steps'
// costs and a fixed gap between tasks; `now` reads it in steps of
// `resolutionMs` (WebKit: whole milliseconds).
function simulatedHost(resolutionMs: number) {
  let t = 0;
  let stages: Stage[] = [];
  let at = 0;
  let left = 0;
  const queue: (() => void)[] = [];
  const slices: number[] = [];
  // Each step's cost, and whether it was a whole pass.
  const steps: { ms: number; pass: boolean }[] = [];
  const enter = (i: number) => {
    at = i;
    left = stages[i]?.units ?? 0;
  };
  const host: SchedulerHost = {
    begin: () => enter(0),
    step: (budget) => {
      const t0 = t;
      let whole = false;
      while (budget > 0 && at < stages.length) {
        const s = stages[at];
        if (s.passMs !== undefined) {
          if (t > t0) break; // a whole pass starts a step of its own
          t += s.passMs;
          whole = true;
          enter(at + 1);
          break;
        }
        const n = Math.min(budget, left);
        t += (n * (s.usPerUnit ?? 0)) / 1000;
        budget -= n;
        left -= n;
        if (left === 0) enter(at + 1);
      }
      steps.push({ ms: t - t0, pass: whole });
      return at >= stages.length;
    },
    summary: () => ({}) as PipelineSummary,
    now: () => Math.floor(t / resolutionMs) * resolutionMs,
    later: (fn) => {
      queue.push(fn);
      return () => {
        const i = queue.indexOf(fn);
        if (i >= 0) queue.splice(i, 1);
      };
    },
    inputPending: () => false,
  };
  // Runs the queued tasks, each 8 ms after the last one ended.
  const runAll = () => {
    while (queue.length) {
      t += 8;
      const t0 = t;
      queue.shift()!();
      slices.push(t - t0);
    }
  };
  const setRun = (s: Stage[]) => {
    stages = s;
    slices.length = 0;
    steps.length = 0;
  };
  return { host, runAll, setRun, slices, steps };
}

const input = {} as PipelineInput;
const lines = (units: number, usPerUnit: number): Stage => ({ units, usPerUnit });
const copies = (units: number): Stage => ({ units, usPerUnit: 0.02 });
const pass = (passMs: number): Stage => ({ passMs });

describe('pipeline scheduler', () => {
  // An edit's run after a run that ended on cheap copies: lines interpreted
  // at the fast and the slow engine's pace, then the moves copied.
  const runs: [string, Stage[]][] = [
    ['lines at 1 us', [pass(2), lines(60_000, 1), copies(90_000), pass(1)]],
    ['lines at 5 us', [pass(6), lines(30_000, 5), copies(90_000), pass(3)]],
    ['whole channel', [pass(6), lines(100_000, 2.5), copies(90_000), copies(90_000), pass(3)]],
  ];
  for (const resolutionMs of [0.005, 1]) {
    for (const [name, stages] of runs) {
      it(`keeps slices within a frame and busy on a ${resolutionMs} ms clock: ${name}`, () => {
        const sim = simulatedHost(resolutionMs);
        const scheduler = new PipelineScheduler(sim.host);
        let done = 0;
        // The run before leaves the budget the copies taught it.
        sim.setRun([lines(5000, 1), copies(200_000)]);
        scheduler.start(input, () => done++, (e) => { throw e; });
        sim.runAll();
        sim.setRun(stages);
        scheduler.start(input, () => done++, (e) => { throw e; });
        sim.runAll();
        expect(done).toBe(2);
        const passes = stages.reduce((m, s) => Math.max(m, s.passMs ?? 0), 0);
        const work = sim.steps.reduce((a, s) => a + s.ms, 0);
        // No step of units takes more than a few milliseconds, no slice is
        // much longer than its aim or a whole pass, ...
        expect(Math.max(...sim.steps.filter((s) => !s.pass).map((s) => s.ms))).toBeLessThan(6);
        expect(Math.max(...sim.slices)).toBeLessThan(Math.max(SLICE_MS + 6, passes + 2));
        // ... and the slices are not spent on tiny steps.
        expect(sim.slices.length).toBeLessThan(work / (SLICE_MS / 2) + stages.length);
      });
    }
  }

  it('drops a run for a newer one and reports only the newer, holding the core\'s idle work while one runs', () => {
    const sim = simulatedHost(1);
    // Whether the core's idle work is held, seen at each report and in a
    // task the report queues.
    let held = false;
    const scheduler = new PipelineScheduler({ ...sim.host, hold: (on) => (held = on) });
    const got: string[] = [];
    sim.setRun([lines(50_000, 1)]);
    scheduler.start(input, () => got.push(`first ${held}`), (e) => { throw e; });
    expect(held).toBe(true);
    scheduler.start(input, () => {
      got.push(`second ${held}`);
      sim.host.later(() => got.push(`queued by the report ${held}`));
    }, (e) => { throw e; });
    sim.runAll();
    expect(got).toEqual(['second true', 'queued by the report true']);
    expect(held).toBe(false);
    got.length = 0;
    scheduler.start(input, () => got.push('third'), (e) => { throw e; });
    expect(held).toBe(true);
    scheduler.stop();
    expect(held).toBe(false);
    sim.runAll();
    expect(got).toEqual([]);
  });

  it('does the next run\'s work ahead after a run, in slices, until it is done or a run begins', () => {
    const sim = simulatedHost(1);
    // The tasks queued, run one at a time; each call of the work ahead takes
    // 1 ms, and `left` calls finish it.
    const queue: (() => void)[] = [];
    let t = 0;
    let left = 0;
    let calls = 0;
    const perTask: number[] = [];
    const host: SchedulerHost = {
      ...sim.host,
      now: () => t + sim.host.now(),
      later: (fn) => {
        queue.push(fn);
        return () => queue.splice(queue.indexOf(fn) >>> 0, 1);
      },
      prepare: () => {
        calls++;
        t += 1;
        return --left <= 0;
      },
    };
    const runTask = () => {
      const before = calls;
      queue.shift()!();
      perTask.push(calls - before);
    };
    const scheduler = new PipelineScheduler(host);
    sim.setRun([lines(5000, 1)]);
    let ended = 0;
    const start = () => scheduler.start(input, () => ended++, (e) => { throw e; });
    left = 20;
    start();
    while (queue.length) runTask();
    expect([ended, calls, left]).toEqual([1, 20, 0]);
    // Only after the run, and a slice's worth of calls per task.
    expect(Math.max(...perTask)).toBeLessThanOrEqual(SLICE_MS + 1);
    expect(perTask.filter((n) => n > 0).length).toBeGreaterThan(1);
    // A run begun stops the work ahead.
    left = 1000;
    calls = 0;
    start();
    while (ended < 2) runTask();
    // The task after the result's, then a slice of the work ahead.
    runTask();
    runTask();
    const before = calls;
    expect(before).toBeGreaterThan(0);
    start();
    expect(calls).toBe(before);
    while (ended < 3) runTask();
    expect(calls).toBe(before);
  });

  // The view's painting of an edit's change (or of a minimap) ends some time
  // after the result; the idle work stays held until then, and never longer
  // than its limit when the painting does not end.
  for (const [name, paintingMs] of [['ends', 100], ['does not end', Infinity]] as const) {
    it(`holds the idle work while the view paints the change (painting ${name})`, () => {
      const sim = simulatedHost(1);
      let doneAt = -1;
      let releasedAt = -1;
      let preparedAt = -1;
      const host: SchedulerHost = {
        ...sim.host,
        hold: (on) => {
          if (!on && releasedAt < 0) releasedAt = sim.host.now();
        },
        urgent: () => doneAt >= 0 && sim.host.now() < doneAt + paintingMs,
        after: (fn) => {
          if (sim.host.now() - doneAt > 10 * URGENT_WAIT_MS) throw new Error('the idle work waits without end');
          return sim.host.later(fn);
        },
        prepare: () => {
          if (preparedAt < 0) preparedAt = sim.host.now();
          return true;
        },
      };
      const scheduler = new PipelineScheduler(host);
      sim.setRun([lines(5000, 1)]);
      scheduler.start(input, () => (doneAt = sim.host.now()), (e) => { throw e; });
      sim.runAll();
      const wait = Math.min(paintingMs, URGENT_WAIT_MS);
      expect(releasedAt - doneAt).toBeGreaterThanOrEqual(wait);
      expect(releasedAt - doneAt).toBeLessThan(wait + 40);
      expect(preparedAt).toBeGreaterThanOrEqual(releasedAt + (paintingMs === Infinity ? URGENT_WAIT_MS : 0));
      expect(preparedAt - releasedAt).toBeLessThan(paintingMs === Infinity ? URGENT_WAIT_MS + 40 : 40);
    });
  }
});
