import { describe, expect, it } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import { defaultMachineConfig, formatMinutes, programStats, type Move, type SyncPoint } from '../core';
import { pipelineMoves, runPipeline } from '../core/pipeline';
import { StatisticsPanel } from './StatisticsPanel';
import { cellText, pipelineStatisticsColumns, statisticsColumns, statsRapidRate, statsTiming } from './statistics';

/** A straight move from (z0, x0) to (z1, x1), x a radius. */
function mv(type: 'G0' | 'G1', z0: number, x0: number, z1: number, x1: number, extra: Partial<Move> = {}): Move {
  return {
    type, from: { x: x0, z: z0 }, to: { x: x1, z: z1 }, clockwise: false, toolIndex: 0, toolCode: 'T0101',
    lineNumber: 1, rawLine: '', durationMs: 0, feedRate: 0, feedMode: 'per_min', spindleRpm: 0, ...extra,
  };
}

// K1: 150 mm rapid, 100 mm at 200 mm/min, then 100 mm with no feed (timed at 1000 mm/min) under a new tool.
const K1: Move[] = [
  mv('G0', 0, 0, 150, 0),
  mv('G1', 150, 0, 50, 0, { feedRate: 200, lineNumber: 2 }),
  mv('G1', 50, 0, -50, 0, { toolCode: 'T0202', toolIndex: 1, lineNumber: 3 }),
];
// K2: 100 mm at 0.1 mm/rev and 500 rpm (50 mm/min): 2 minutes.
const K2: Move[] = [mv('G1', 0, 0, -100, 0, { feedRate: 0.1, feedMode: 'per_rev', spindleRpm: 500 })];

/** Cell texts of the rendered panel: row key → the value texts of its columns. */
function cells(html: string): Record<string, string[]> {
  const out: Record<string, string[]> = {};
  for (const row of html.split('<tr').slice(1)) {
    const key = /data-row="([^"]+)"/.exec(row)?.[1];
    if (key) out[key] = [...row.matchAll(/data-value[^>]*>([^<]*)</g)].map((m) => m[1]);
  }
  return out;
}
const render = (moves1: Move[], moves2: Move[], is2ch: boolean, syncPoints: SyncPoint[] = []) =>
  renderToString(<StatisticsPanel moves1={moves1} moves2={moves2} is2ch={is2ch} syncPoints={syncPoints} onClose={() => {}} />);

describe('statistics panel', () => {
  it('shows one channel timed at 15000 mm/min with feeds of 0 at 1000 mm/min', () => {
    const c = cells(render(K1, K2, false));
    expect(c.g0Time).toEqual([formatMinutes(0.01)]);
    expect(c.cuttingTime).toEqual(['0:36.0']); // 0.5 + 0.1 min
    expect(c.totalTime).toEqual(['0:36.6']);
    expect(c.g0Distance).toEqual(['150.0']);
    expect(c.cuttingDistance).toEqual(['200.0']);
    expect(c.blocks).toEqual(['3']);
    expect(c.toolChanges).toEqual(['1']);
  });

  it('with two channels and no paired sync point totals the longer channel and sums the rest', () => {
    const c = cells(render(K1, K2, true));
    expect(c.totalTime).toEqual(['0:36.6', '2:00.0', '2:00.0']);
    expect(c.cuttingDistance).toEqual(['200.0', '100.0', '300.0']);
    expect(c.blocks).toEqual(['3', '1', '4']);
    expect(render(K1, K2, true)).toMatch(/data-column="total"/);
    expect(render(K1, K2, false)).not.toMatch(/data-column="k2Name"/);
  });

  it('takes the synchronisation-aware total from the core', () => {
    const sync: SyncPoint[] = [{ mCode: 100, k1: { mCode: 100, lineNumber: 2 }, k2: { mCode: 100, lineNumber: 1 }, status: 'paired' }];
    const core = programStats(K1, K2, statsTiming(15000), sync);
    const [, , combined] = statisticsColumns(K1, K2, true, sync, 15000);
    expect(combined).toEqual(core.combined);
    expect(cells(render(K1, K2, true, sync)).totalTime[2]).toBe(formatMinutes(core.combined.timeTotal));
  });

  it('empty programs show zero times, distances and counts', () => {
    const html = render([], [], true);
    const c = cells(html);
    expect(c.totalTime).toEqual(['0:00.0', '0:00.0', '0:00.0']);
    expect(c.g0Distance).toEqual(['0.0', '0.0', '0.0']);
    expect(c.toolChanges).toEqual(['0', '0', '0']);
    expect(html).toContain('(0.00 min)');
  });

  it('a higher rapid rate shortens only the rapid time and the total', () => {
    const [slow] = statisticsColumns(K1, [], false, [], 1500);
    const [fast] = statisticsColumns(K1, [], false, [], 15000);
    expect(slow.timeG0).toBeCloseTo(0.1, 12);
    expect(fast.timeG0).toBeCloseTo(0.01, 12);
    expect(slow.timeCutting).toBe(fast.timeCutting);
    expect(slow.timeTotal - fast.timeTotal).toBeCloseTo(0.09, 12);
  });
});

describe('rapid field and cells', () => {
  it.each([
    ['20000', 20000],
    ['', 1], // a cleared field times rapids at 1 mm/min
    ['abc', 1],
    ['0', 1],
    ['0.5', 1],
    ['750.5', 750.5], // taken as typed
  ])('%j gives %d mm/min', (text, rate) => {
    expect(statsRapidRate(text)).toBe(rate);
  });

  it('writes times with minutes below, distances to one decimal with the unit, counts as they are', () => {
    expect(cellText(1.5, 'time')).toEqual({ main: '1:30.0', sub: '(1.50 min)' });
    expect(cellText(0.125, 'time').sub).toBe('(0.13 min)'); // exact binary 0.125 rounds away from zero
    expect(cellText(12.25, 'distance')).toEqual({ main: '12.3', sub: 'mm' });
    expect(cellText(7, 'integer')).toEqual({ main: '7' });
  });

  it('totals the pipeline\'s own moves as it would their copies', () => {
    const textK1 = ['T0101', 'G0 X50 Z5', 'G1 Z-20 F0.2 S1000', 'M100', 'G4 X1', 'T0202', 'G0 X70', 'G1 Z-30'].join('\n');
    const textK2 = ['T0303', 'G0 X40 Z5', 'M100', 'G1 Z-10 F0.1 S500'].join('\n');
    const summary = runPipeline({
      textK1, textK2, config: { ...defaultMachineConfig(), toolChangeTimeEnabled: true }, optimizeMode: false,
      macroScope: 'global', userValuesK1: new Map(), userValuesK2: new Map(),
    });
    for (const [is2ch, rapid] of [[false, 15000], [true, 15000], [true, 900]] as const) {
      const sync = is2ch ? summary.syncPoints : [];
      const copies = statisticsColumns(pipelineMoves(1), is2ch ? pipelineMoves(2) : [], is2ch, sync, rapid);
      expect(pipelineStatisticsColumns(is2ch, sync, rapid)).toEqual(copies);
    }
  });
});
