import { describe, expect, it } from 'vitest';
import { movesOfColumns, type Move } from './interpreter';
import { pipelineColumns, pipelineMoves, pipelineSummary, runPipeline } from './pipeline';
import { finishListCopies, listCollected, listCopyStorage, spareCopyStorage, takenListsInCore } from './pipeline-moves';
import {
  playbackConfigure, playbackSetMoves, playbackSetMovesColumns, playbackSetMovesFromPipeline, playbackSetSyncSource, resetPlayback,
  selectPlaybackLine, stepBoth,
} from './playback';
import { pipelineInput } from './test-fixtures/pipeline-input';
import { coreModule } from './runtime';

const input = pipelineInput;

// The records of the columns copied whole, as the page made them before.
const copied = (channel: 1 | 2): Move[] => {
  const cols = pipelineColumns(channel, pipelineSummary()[channel === 1 ? 'k1' : 'k2'].generation);
  try {
    return movesOfColumns(cols);
  } finally {
    cols.free();
  }
};

const PROGRAMS: [string, string][] = [
  ['arcs, feeds per minute, constant surface speed and a tool change dwell', [
    'T0101', 'G0 X50 Z5', 'G98 G1 Z-20 F100 S1000', 'G2 X60 Z-25 R5', 'G99 G96 S180 G3 X70 Z-30 I5 K0',
    'T0202 (Außen — Schlichten)', 'G97 S800 G1 X40 F0.1', 'G4 P500', 'T0000', 'G28 U0 W0',
  ].join('\n')],
  ['a cycle cut short with its warning', 'T0303\nG0 X60 Z5\nG73 P10 Q20 U1 W1 R100000\nN10 G0 X20 Z0\nN20 G1 Z-20\nG0 X80'],
];

describe('pipeline moves read from the core', () => {
  it.each(PROGRAMS)('gives the records of the copied columns: %s', (_, text) => {
    runPipeline(input(text));
    const list = pipelineMoves(1);
    const expected = copied(1);
    expect(list.length).toBe(expected.length);
    // Read out of order first (single blocks), then as a whole.
    for (const i of [expected.length - 1, 0, expected.length >> 1]) expect(list[i]).toEqual(expected[i]);
    expect([...list]).toEqual(expected);
    if (text.includes('G73')) expect(list.some((m) => m.warning?.includes('—'))).toBe(true);
  });

  it('keeps a replaced list reading its own moves, then lets the core drop them', () => {
    // Several blocks of records, and of the copy's (lines of one text each, and one line of several moves).
    const cuts = Array.from({ length: 1200 }, (_, i) => `G1 X${40 + (i % 20)} Z-${i % 30}`).join('\n');
    const text = `${PROGRAMS[0][1]}\n${PROGRAMS[1][1]}\n${cuts}`;
    runPipeline(input(text));
    const before = copied(1);
    const old = pipelineMoves(1);
    expect(old[1]).toEqual(before[1]); // one record read while current

    runPipeline(input(`${text}\nG1 X99 Z-50`));
    const replacing = pipelineMoves(1);
    expect(replacing.at(-1)?.rawLine).toBe('G1 X99 Z-50');
    expect(old[old.length - 1]).toEqual(before[before.length - 1]);
    // Once copied (while idle), the old list reads from its own copy.
    const held = takenListsInCore();
    finishListCopies();
    expect(takenListsInCore()).toBeLessThan(held);
    expect([...old]).toEqual(before);
    // The current list reads as the array it stands for.
    const now = copied(1);
    expect(Array.isArray(replacing)).toBe(true);
    expect(JSON.parse(JSON.stringify(replacing))).toEqual(JSON.parse(JSON.stringify(now)));
    expect([Object.keys(replacing).length, replacing.slice(-2), replacing.map((m) => m.lineNumber)]).toEqual([
      now.length, now.slice(-2), now.map((m) => m.lineNumber),
    ]);
    expect([...replacing]).toEqual(now);
  });

  it('copies a replaced list into the storage of a dropped list\'s copy', () => {
    // Texts of other lengths in each list, and fewer moves in the second.
    const cuts = (n: number, x: number) =>
      Array.from({ length: n }, (_, i) => `G1 X${x + (i % 20)} Z-${i % 30} (${'cut '.repeat((i + x) % 7)})`).join('\n');
    runPipeline(input(cuts(2500, 40)));
    const first = pipelineMoves(1);
    runPipeline(input(cuts(2100, 73)));
    const second = pipelineMoves(1);
    const secondRecords = copied(1);
    finishListCopies();
    listCollected(first);
    const kept = spareCopyStorage();
    expect(kept).toBeGreaterThan(0);
    runPipeline(input(cuts(10, 90)));
    pipelineMoves(1);
    finishListCopies();
    expect(spareCopyStorage()).toBeLessThan(kept);
    expect([...second]).toEqual(secondRecords);
  });
});

describe('a replaced list after an edit', () => {
  // A long program, each line one move; line `at` (0-based) edited by `edit`.
  const lines = Array.from({ length: 3000 }, (_, i) => `G1 X${40 + (i % 20)} Z-${i % 30} F0.2`);
  const withEdit = (edit: (l: string[]) => void): string => {
    const l = [...lines];
    edit(l);
    return `T0101\nG0 X80 Z5\n${l.join('\n')}`;
  };
  // Storage of one record copied: its words and its texts.
  const RECORD_BYTES = 22 * 8 + 40;

  it.each<[string, ((l: string[]) => unknown)[]]>([
    ['a digit typed into a line', [(l: string[]) => (l[1500] = 'G1 X451 Z-0 F0.2'), (l: string[]) => (l[1700] = 'G1 X402 Z-20 F0.2')]],
    ['a line added and one taken away', [(l: string[]) => l.splice(1200, 0, 'G1 X33 Z-7'), (l: string[]) => l.splice(2400, 1)]],
  ])('copies only the moves the edit replaced, edit after edit: %s', (_, edits) => {
    const texts = [withEdit(() => {})];
    for (const e of edits) texts.push(withEdit((l) => edits.slice(0, edits.indexOf(e) + 1).forEach((f) => f(l))));
    const lists: Move[][] = [];
    const records: Move[][] = [];
    let held0 = 0;
    for (const text of texts) {
      runPipeline(input(text));
      lists.push(pipelineMoves(1));
      records.push(copied(1));
      const before = takenListsInCore();
      finishListCopies();
      // (The first run replaced the list of the test before.)
      if (lists.length === 1) held0 = listCopyStorage();
      else expect(takenListsInCore()).toBe(before - 1);
      // Each replaced list holds a few records of its own, not a copy of the 3000.
      expect(listCopyStorage() - held0).toBeLessThanOrEqual((lists.length - 1) * 4 * RECORD_BYTES);
    }
    // Every list reads its own moves, the oldest through the newer ones, also
    // once a list it reads through is dropped by the page.
    listCollected(lists[1]);
    for (const k of [0, 2]) expect([...lists[k]]).toEqual(records[k]);
    listCollected(lists[0]);
  });

  it('makes no new list storage for a second edit once the page has dropped the list before', () => {
    // New storage made while `run` runs: buffers and typed arrays that are not views of a buffer.
    const storageMadeBy = (run: () => void): number => {
      const g = globalThis as unknown as Record<string, unknown>;
      const names = ['ArrayBuffer', 'Float64Array', 'Uint8Array'] as const;
      const saved = names.map((n) => g[n]);
      let made = 0;
      names.forEach((n, k) => {
        g[n] = new Proxy(saved[k] as object, {
          construct(t, args, nt) {
            if (!(args[0] instanceof (saved[0] as typeof ArrayBuffer))) made++;
            return Reflect.construct(t as new (...a: unknown[]) => object, args, nt);
          },
        });
      });
      try {
        run();
      } finally {
        names.forEach((n, k) => (g[n] = saved[k]));
      }
      return made;
    };
    // A list that shares no moves with this test's first, so that the list
    // of an earlier test, which this one replaces, reads through none of them.
    runPipeline(input('G0 X1 Z1'));
    let list = pipelineMoves(1);
    finishListCopies();
    // An edit as the page sees it: the new list taken and read, the one it
    // replaced copied while idle, then dropped.
    const edit = (text: string) => {
      const before = list;
      runPipeline(input(text));
      list = pipelineMoves(1);
      expect(list[1500].rawLine).toBe(text.split('\n')[1502]);
      finishListCopies();
      listCollected(before);
    };
    edit(withEdit(() => {}));
    edit(withEdit((l) => (l[1500] = 'G1 X451 Z-0 F0.2')));
    expect(storageMadeBy(() => edit(withEdit((l) => (l[1500] = 'G1 X452 Z-0 F0.2'))))).toBe(0);
    expect(storageMadeBy(() => edit(withEdit((l) => {
      l[1500] = 'G1 X452 Z-0 F0.2';
      l[1600] = 'G1 X4539 Z-10 F0.2';
    })))).toBe(0);
    listCollected(list);
  });

  it('keeps one replaced list waiting in the core while results come with no idle time between', () => {
    const texts = [0, 1, 2, 3].map((k) => withEdit((l) => (l[1000 + k] = `G1 X${61 + k} Z-5 F0.2`)));
    runPipeline(input(texts[0]));
    const lists = [pipelineMoves(1)];
    const records = [copied(1)];
    finishListCopies();
    const held = takenListsInCore();
    for (const text of texts.slice(1)) {
      runPipeline(input(text));
      lists.push(pipelineMoves(1));
      records.push(copied(1));
      // The current list and the one it replaced.
      expect(takenListsInCore()).toBe(held + 1);
    }
    lists.forEach((list, k) => expect([...list]).toEqual(records[k]));
  });
});

describe('playback over the pipeline moves', () => {
  it('takes the held moves as the column hand-over gave them', () => {
    const k1 = PROGRAMS[0][1].replace('G97 S800', 'M100\nG97 S800');
    const k2 = 'T0303\nG0 X40 Z5\nG1 Z-10 F0.1 S500\nM100\nG2 X50 Z-20 R8';
    const summary = runPipeline(input(k1, k2));
    playbackConfigure({ mode: '2-channel', cncDialect: 'fanuc' });
    playbackSetSyncSource(summary.syncPoints, '', '');
    const mod = coreModule() as unknown as { _vq_pipeline_columns(c: number): number };
    // Every line selected in turn, then the channels stepped through together.
    const walk = () => {
      const seen: unknown[] = [];
      for (const c of [1, 2] as const) {
        for (let line = 1; line <= 12; line++) seen.push(selectPlaybackLine(c, line));
      }
      resetPlayback();
      for (let i = 0; i < 14; i++) seen.push(stepBoth(1, 1));
      return seen;
    };
    // Each from the same empty start.
    const from = (set: (c: 1 | 2) => void) => {
      for (const c of [1, 2] as const) playbackSetMoves(c, []);
      resetPlayback();
      for (const c of [1, 2] as const) set(c);
      return walk();
    };
    const viaColumns = from((c) => playbackSetMovesColumns(c, mod._vq_pipeline_columns(c)));
    expect(from(playbackSetMovesFromPipeline)).toEqual(viaColumns);
  });
});
