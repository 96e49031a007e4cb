import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import type { Move, ToolComparison } from '../core';
import { CostAnalysisReport, parseQuantity, readCostSections } from './CostAnalysisReport';
import { ONBOARDING_KEYS, shouldShowOnboarding } from './ModeOnboarding';
import { exportOptimizeReportXlsx } from './report-outputs';

const g = globalThis as unknown as Record<string, unknown>;
afterEach(() => {
  for (const k of ['window', 'localStorage', 'document']) delete g[k];
  vi.restoreAllMocks();
});

function storage(values: Record<string, string>, failing = false) {
  g.localStorage = {
    getItem: (k: string) => {
      if (failing) throw new Error('denied');
      return values[k] ?? null;
    },
    setItem: (k: string, v: string) => {
      values[k] = v;
    },
  };
}

describe('introductions and stored choices', () => {
  it('shows an introduction unless its key holds exactly "true"', () => {
    const cases: [Record<string, string>, boolean, boolean][] = [
      [{}, false, true],
      [{ [ONBOARDING_KEYS.cost]: 'true' }, false, false],
      [{ [ONBOARDING_KEYS.cost]: 'TRUE' }, false, true],
      [{ [ONBOARDING_KEYS.cost]: 'true' }, true, true], // unreadable storage
    ];
    for (const [values, failing, shown] of cases) {
      storage(values, failing);
      expect(shouldShowOnboarding('cost')).toBe(shown);
    }
    storage({ [ONBOARDING_KEYS.cost]: 'true' });
    expect(shouldShowOnboarding('optimize')).toBe(true);
  });

  it('merges stored sections over the defaults and reads quantities', () => {
    const cases: [string | undefined, { chart: boolean; energy: boolean }][] = [
      [undefined, { chart: false, energy: false }],
      ['{"energy":true}', { chart: false, energy: true }],
      ['not json', { chart: false, energy: false }],
      ['{"chart":"yes","energy":true}', { chart: false, energy: true }],
    ];
    for (const [raw, want] of cases) {
      storage(raw === undefined ? {} : { 'cost-report-section-vis': raw });
      expect(readCostSections()).toEqual(want);
    }
    expect([parseQuantity(''), parseQuantity('12.7'), parseQuantity('-3'), parseQuantity('1000')]).toEqual(['', 12, 0, 1000]);
  });
});

function mv(z0: number, z1: number, toolCode: string): Move {
  return {
    type: 'G1', from: { x: 10, z: z0 }, to: { x: 10, z: z1 }, clockwise: false, toolIndex: 0, toolCode,
    lineNumber: 2, rawLine: '', durationMs: 0, feedRate: 100, feedMode: 'per_min', spindleRpm: 0,
  } as Move;
}

describe('cost analysis report', () => {
  it('shows times, the fill banner and dashes without cost inputs; tool life with its unit', () => {
    const raw = 'O1234\nT0101\nG1 Z-50 F100\nT0202\nG1 Z-100\n';
    const moves = [mv(0, -50, 'T0101'), mv(-50, -100, 'T0202')];
    const bare = renderToString(<CostAnalysisReport rawProgram={raw} moves={moves} costOverrides={{}} onClose={() => {}} />);
    expect(bare).toContain('data-banner="fill-costs"');
    expect(bare).toContain('O1234');
    expect(bare).toContain('0:30.0'); // 50 mm at 100 mm/min
    expect(bare).not.toMatch(/\d\.\d{4}/);

    const priced = renderToString(
      <CostAnalysisReport
        rawProgram={raw}
        moves={moves}
        costOverrides={{
          T0101: { numEdges: 4, costPerInsert: 12, toolLifePerEdge: 15, toolLifeUnit: 'minutes' },
          T0202: { numEdges: 2, costPerInsert: 8, toolLifePerEdge: 100 },
        }}
        onClose={() => {}}
      />,
    );
    expect(priced).toContain('15 min/edge');
    expect(priced).toContain('100 parts/edge');
    expect(priced).toContain('12.0000');
    expect(priced).not.toContain('data-banner="fill-costs"');
  });
});

describe('exporting the workbook', () => {
  const comparison: ToolComparison = {
    toolDiffs: [], origTotalTimeMins: 0, optTotalTimeMins: 0, timeSavedMins: 0, timeSavedPct: null,
    origTotalCostPerPart: null, optTotalCostPerPart: null, costSavedPerPart: null, costSavedPct: null,
  };

  function shell(answer: () => Promise<unknown>) {
    const calls: [string, Record<string, unknown>][] = [];
    g.window = {
      __VELQUOR__: {
        label: 'main',
        invoke: (c: string, a: Record<string, unknown>) => {
          calls.push([c, a]);
          return answer();
        },
        listen: async () => () => {},
      },
    };
    return calls;
  }

  function page() {
    const clicked: { download: string; href: string }[] = [];
    g.document = {
      createElement: () => {
        const a = { href: '', download: '', style: {}, click: () => clicked.push({ download: a.download, href: a.href }), remove: () => {} };
        return a;
      },
      body: { appendChild: () => {} },
    };
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:x');
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    return { clicked, revoke };
  }

  it('hands the archive to the binary save dialog with its record', async () => {
    const calls = shell(async () => null);
    await exportOptimizeReportXlsx('A B/C', [], [], {}, {}, comparison, 1, '/home/u');
    expect(calls).toHaveLength(1);
    const [command, args] = calls[0];
    expect(command).toBe('save_binary_file_dialog');
    expect(Object.keys(args)).toEqual(['contentBase64', 'defaultFilename', 'defaultDir', 'filterName', 'filterExt']);
    expect(args).toMatchObject({ defaultFilename: 'A_B_C_optimize_report.xlsx', defaultDir: '/home/u', filterName: 'Excel Workbook (XLSX)', filterExt: 'xlsx' });
    expect(atob(args.contentBase64 as string).slice(0, 4)).toBe('PK\u0003\u0004');
  });

  it('logs a failing dialog and downloads, freeing the address 5000 ms later', async () => {
    vi.useFakeTimers();
    try {
      shell(() => Promise.reject(new Error('no dialog')));
      const log = vi.spyOn(console, 'error').mockImplementation(() => {});
      const { clicked, revoke } = page();
      await exportOptimizeReportXlsx('O1', [], [], {}, {}, comparison, 1);
      expect(log).toHaveBeenCalledWith('save_binary_file_dialog failed, falling back to download:', expect.any(Error));
      expect(clicked).toEqual([{ download: 'O1_optimize_report.xlsx', href: 'blob:x' }]);
      vi.advanceTimersByTime(4999);
      expect(revoke).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(revoke).toHaveBeenCalledWith('blob:x');
    } finally {
      vi.useRealTimers();
    }
  });
});
