import { describe, expect, it } from 'vitest';
import {
  breakEven, compareBatch, describeChange, formatRange, insertsNeeded, programBatch, programCostSummary, toolCostPerPart,
  type CostOverrideMap, type SetupSheetData, type ToolEntry,
} from '.';

const tool = (toolCode: string, estTimeMinutes: number | null) => ({ toolCode, estTimeMinutes }) as ToolEntry;

describe('cost model boundary', () => {
  it('reads cost inputs that are not finite numbers as absent and keeps unknowns null', () => {
    const typed = { T1: { numEdges: 4, costPerInsert: '12', toolLifePerEdge: 100 } } as unknown as CostOverrideMap;
    expect(toolCostPerPart('T1', typed, tool('T1', 1.5))).toEqual({
      numEdges: 4, costPerInsert: null, toolLifePerEdge: 100, toolLifeUnit: 'parts', costPerPart: null,
    });
    expect(toolCostPerPart('T1', { T1: { numEdges: 4, costPerInsert: 12, toolLifePerEdge: 15, toolLifeUnit: 'minutes' } }, tool('T1', 1.5)).costPerPart).toBeCloseTo(0.3);
    const cost = toolCostPerPart('T1', { T1: { numEdges: 4, costPerInsert: 12, toolLifePerEdge: 100 } }, tool('T1', 1.5));
    expect([insertsNeeded(cost, 1.5, 1000), insertsNeeded(null, 1.5, 1000), insertsNeeded(cost, 1.5, 0)]).toEqual([3, null, null]);
    expect(describeChange(180, 180, 200, 260)).toEqual({ dir: 'increased', pct: ' (min +11%, max +44%)' });
    expect([formatRange(null), formatRange({ min: 200, max: 260 })]).toEqual(['—', '200–260']);
    expect(breakEven(2, 1.5, 60, null, 0.1)).toMatchObject({ case: 'cheaper-immediately', hasToolingData: false, origTotalCostPerPart: 2 });
  });

  it('gives no batch without a quantity and counts a program batch', () => {
    const data = { programName: 'O1', ch1Tools: [tool('T1', 1.5)], ch2Tools: [], isDual: false, stats: { ch1: { timeTotal: 2 } } } as unknown as SetupSheetData;
    const summary = programCostSummary(data, { T1: { numEdges: 4, costPerInsert: 12, toolLifePerEdge: 100 } });
    expect(summary.totalCostPerPart).toBeCloseTo(0.03);
    expect(programBatch(summary, 0)).toBeNull();
    expect(programBatch(summary, 1000)).toMatchObject({ batchTimeMins: 2000, batchCost: 36, toolRows: [{ toolCode: 'T1', insertsNeeded: 3, batchCost: 36 }] });
    const comparison = {
      toolDiffs: [], origTotalTimeMins: 2, optTotalTimeMins: 1.5, timeSavedMins: 0.5, timeSavedPct: 25,
      origTotalCostPerPart: null, optTotalCostPerPart: null, costSavedPerPart: null, costSavedPct: null,
    };
    expect(compareBatch(comparison, 0)).toBeNull();
    expect(compareBatch(comparison, 10)).toMatchObject({ batchTimeSavedMins: 5, origBatchCost: null, batchCostSaved: null });
  });
});
