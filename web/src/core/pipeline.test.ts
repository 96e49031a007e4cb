import { describe, expect, it } from 'vitest';
import { pipelineInput } from './test-fixtures/pipeline-input';
import { callCore, coreModule } from './runtime';
import { extractMacroVars, substituteMacroVars } from './macro';
import {
  beginPipeline, commonEnds, pipelineColumns, pipelineMoves, pipelineMovesJson, pipelineSummary, runPipeline, stepPipeline, type PipelineInput,
} from './pipeline';
import { buildStrokes, MovesHandle } from './view';
import { formatMinutes, insertToolChangeDwells, pairSyncPoints, stepDurationMs, timePerTool } from './sync';

const K1 = ['T0101', 'G0 X50 Z5', 'G1 Z-20 F0.2 S1000', 'M100', 'G1 X60', 'T0202', 'G0 X70', 'G1 Z-30'].join('\n');
const K2 = ['T0303', 'G0 X40 Z5', 'M100', 'G1 Z-10 F0.1 S500'].join('\n');

const input = pipelineInput;

describe('sync, timing and macro boundary', () => {
  it('keeps the documents’ forms of numbers and lists', () => {
    expect(formatMinutes(59.9999)).toBe('1:00:00.0');
    expect(formatMinutes(NaN)).toBe('0:00.0');
    const moves = [{ type: 'G4', dwellMs: 60000, toolCode: 'T1' }];
    expect(insertToolChangeDwells(moves, 0)).toBe(moves);
    expect([...timePerTool(moves)]).toEqual([['T1', 1]]);
    expect(stepDurationMs([{ type: 'G4', dwellMs: -1000 }], 0)).toBe(0);
    expect(pairSyncPoints('M100', 'M100', { cncDialect: 'fanuc' })[0].status).toBe('paired');
    expect(extractMacroVars('#1=10\n(#5=2.5)').commentedAssignments.get(5)).toBe(2.5);
    expect(substituteMacroVars('G1 X#1 Z[#1*2+1]', new Map([[1, 10]]))).toBe('G1 X10.0000 Z21.0000');
  });
});

describe('program pipeline boundary', () => {
  it('reruns only the changed channel and hands its moves out as columns', () => {
    const first = runPipeline(input(K1, K2));
    expect(first.twoChannel).toBe(true);
    expect(first.syncPoints).toEqual([
      { mCode: 100, k1: { mCode: 100, lineNumber: 4 }, k2: { mCode: 100, lineNumber: 3 }, status: 'paired' },
    ]);
    const records = pipelineMoves(1);
    expect(records.length).toBe(first.k1.moveCount);
    expect(records).toEqual(pipelineMovesJson(1)); // columns give the same records
    expect(pipelineMovesJson(1, 1, 1)).toEqual([records[1]]);
    expect(records.filter((m) => m.isToolChangeDwell).length).toBe(1);

    const second = runPipeline(input(`${K1}\nG1 X80`, K2));
    expect(second.k1.generation).toBe(first.k1.generation + 1);
    expect(second.k2.generation).toBe(first.k2.generation);
    const cols = pipelineColumns(1, second.k1.generation);
    expect(cols.count).toBe(second.k1.moveCount);
    expect(cols.move(cols.count - 1)?.rawLine).toBe('G1 X80');
    runPipeline(input(K1, K2));
    expect(cols.move(0)).toBeNull(); // taken at an older generation
  });

  it('runs in slices while the last finished result stays readable, then swaps it in', () => {
    const long = Array.from({ length: 3000 }, (_, i) => `G1 X${20 + (i % 40)} Z-${i % 90} F0.2`).join('\n');
    const before = runPipeline(input(`T0101\n${long}`, K2));
    const cols = pipelineColumns(1, before.k1.generation);
    beginPipeline(input(`T0101\n${long}\nG1 X99`, K2));
    let steps = 0;
    while (!stepPipeline(100)) {
      steps++;
      // Until the run ends every reader sees the old moves.
      expect(pipelineSummary().k1.generation).toBe(before.k1.generation);
      expect(cols.move(cols.count - 1)?.lineNumber).toBe(3001);
    }
    expect(steps).toBeGreaterThan(10);
    const after = pipelineSummary();
    expect(after.k1.generation).toBe(before.k1.generation + 1);
    expect(after.k1.moveCount).toBe(before.k1.moveCount + 1);
    expect(cols.move(0)).toBeNull();
    expect(pipelineMovesJson(1, after.k1.moveCount - 1)[0].rawLine).toBe('G1 X99');
    // A run dropped halfway for a newer text leaves nothing behind.
    beginPipeline(input(`T0101\n${long}\nG1 X98`, K2));
    stepPipeline(100);
    beginPipeline(input(`T0101\n${long}\nG1 X97`, K2));
    while (!stepPipeline(5000)) {
      /* on */
    }
    const last = pipelineMovesJson(1, pipelineSummary().k1.moveCount - 1)[0];
    expect(last.rawLine).toBe('G1 X97');
    expect(pipelineSummary()).toEqual(runPipeline(input(`T0101\n${long}\nG1 X97`, K2)));
  });

  it('stores the held moves for the view from the core, as the page’s copy would', () => {
    runPipeline(input(`${K1}\nG2 X40 Z-40 R10\nG28 U0`, K2));
    const moves = pipelineMoves(1);
    const held = new MovesHandle(moves);
    const copied = new MovesHandle([...moves]);
    const o = { channel: 1 as const, signs: { xSign: -1, zSign: 1 }, view: { scale: 3, tx: 400, ty: 300 }, w: 800, h: 600, step: 2 };
    expect(buildStrokes(held, o)).toEqual(buildStrokes(copied, o));
    runPipeline(input(K1, K2)); // replaced: a new handle is packed from the page's list
    expect(buildStrokes(held, o)).toEqual(buildStrokes(copied, o)); // a stored list stays as it was stored
    const later = new MovesHandle(moves);
    expect(buildStrokes(later, o)).toEqual(buildStrokes(copied, o));
    for (const h of [held, copied, later]) h.free();
  });

  it('hands in only the changed part of a text, and the pipeline sees what a whole send gives', () => {
    // The reference: the same input with its texts inside the record.
    const whole = (i: PipelineInput) => {
      callCore('runPipeline', [{ ...i, userValuesK1: {}, userValuesK2: {} }]);
      return { summary: pipelineSummary(), moves: pipelineMovesJson(1) };
    };
    // Every other run in slices: its texts are shared with the pipeline, a
    // changed one copied into storage an older run let go of.
    let runs = 0;
    const piecewise = (i: PipelineInput) => {
      if (runs++ % 2) {
        beginPipeline(i);
        while (!stepPipeline(64));
      } else {
        runPipeline(i);
      }
      return { summary: pipelineSummary(), moves: pipelineMovesJson(1) };
    };
    const mod = coreModule() as unknown as Record<string, (...a: number[]) => number>;
    const setText = mod._vq_pipeline_set_text;
    let wholeSends = 0;
    mod._vq_pipeline_set_text = (...a) => {
      wholeSends++;
      return setText(...a);
    };
    try {
      let seed = 7;
      const rand = (n: number) => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return Math.floor((seed / 2147483648) * n);
      };
      // Every line a move whose raw text shows the characters around it: an
      // ASCII program, mostly edited in ASCII, and one of wider characters.
      const lines = (marks: string[]) =>
        Array.from({ length: 60 }, (_, i) => `G1 X${20 + (i % 9)} Z-${i} F0.2 (${marks[i % marks.length]})`)
          .join('\n')
          .replace(/\n(?=G1 X2[05])/g, '\r\n');
      const ascii = ['\r\n', '\n', '\r', 'G1 X3', ' Z-4', ' F0.1', '(', ')', '7', ''];
      const cases: [string, string[]][] = [
        [lines(['a', 'finish', 'b']), [...ascii, ...ascii, 'ž']],
        [lines(['ž', '€', '😀', 'a', '😁']), ['ž', '€', '😀', '😁', ...ascii]],
      ];
      // Never inside a surrogate pair, which no text of a file holds alone.
      const boundary = (t: string, at: number) => (at > 0 && at < t.length && /[\udc00-\udfff]/.test(t[at]) ? at + 1 : at);
      const edit = (t: string, pieces: string[], long: boolean) => {
        const from = boundary(t, rand(t.length + 1));
        const to = boundary(t, Math.min(t.length, from + rand(long ? 400 : 12)));
        const insert = Array.from({ length: rand(4) }, () => pieces[rand(pieces.length)]).join('');
        return t.slice(0, from) + insert + t.slice(to);
      };
      let text = '';
      for (const [start, pieces] of cases) {
        text = start;
        for (let round = 0; round < 50; round++) {
          // The reference's record replaced the held text: the page sends it whole again.
          piecewise(input('', K2));
          piecewise(input(text, K2));
          const sends = wholeSends;
          // Two edits in a row, the second on the text the first left.
          const between = edit(text, pieces, round % 10 === 0);
          piecewise(input(between, K2));
          const next = edit(between, pieces, false);
          const got = piecewise(input(next, K2));
          expect(wholeSends).toBe(sends);
          expect(got).toEqual(whole(input(next, K2)));
          text = next;
        }
      }
      // A text changed behind the page's back is sent whole, not patched.
      piecewise(input(text, K2));
      whole(input('G1 X1 Z-1 F0.2 (other)', K2));
      const next = `${text}\nG1 X5 Z-5`;
      const sends = wholeSends;
      const got = piecewise(input(next, K2));
      expect(wholeSends).toBe(sends + 1);
      expect(got).toEqual(whole(input(next, K2)));
    } finally {
      mod._vq_pipeline_set_text = setText;
    }
  });

  it('finds common ends that never split a surrogate pair', () => {
    const cases: [string, string, number, number][] = [
      ['abc', 'abc', 3, 0],
      ['', 'x', 0, 0],
      ['abXcd', 'abYcd', 2, 2],
      ['aaaa', 'aa', 2, 0], // never longer together than the shorter text
      ['x\ud83d\ude00y', 'x\ud83d\ude01y', 1, 1], // the pairs share their first unit
      ['x\ud83d\ude00y', 'x\ud83e\ude00y', 1, 1], // and here their second
      ['a\r\nb', 'a\nb', 1, 2],
    ];
    for (const [a, b, head, tail] of cases) expect(commonEnds(a, b), `${a} / ${b}`).toEqual({ head, tail });
    const long = 'G1 X1\n'.repeat(200000);
    expect(commonEnds(long, `${long.slice(0, 600001)}9${long.slice(600001)}`)).toEqual({ head: 600001, tail: 600000 - 1 });
  });
});
