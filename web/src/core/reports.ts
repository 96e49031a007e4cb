// The reports' cost and time model and the optimise comparison from the core.
import { callCore, coreModule, CoreError, type CoreModule } from './runtime';
import type { Move } from './interpreter';
import { heldTextRevision } from './pipeline';
import type { CostOverrideMap, SetupSheetData, ToolEntry, ValueRange } from './setup-sheet';

export interface ToolCost {
  numEdges: number | null;
  costPerInsert: number | null;
  toolLifePerEdge: number | null;
  toolLifeUnit: 'parts' | 'minutes';
  costPerPart: number | null;
}

export interface ToolDiff {
  toolCode: string;
  inOriginal: boolean;
  inOptimized: boolean;
  original: ToolEntry | null;
  optimized: ToolEntry | null;
  origCost: ToolCost | null;
  optCost: ToolCost | null;
  timeChangedMin: number | null;
  costChangedPerPart: number | null;
  hasParamChange: boolean;
}

export interface ToolComparison {
  toolDiffs: ToolDiff[];
  origTotalTimeMins: number;
  optTotalTimeMins: number;
  timeSavedMins: number;
  timeSavedPct: number | null;
  origTotalCostPerPart: number | null;
  optTotalCostPerPart: number | null;
  costSavedPerPart: number | null;
  costSavedPct: number | null;
}

export interface ChangeLogEntry {
  toolCode: string;
  lines: string[];
  hasChanges: boolean;
}

export interface TimeBreakdown {
  cutting: number;
  rapid: number;
  toolChange: number;
  other: number;
  total: number;
}

export interface EnergyEstimate {
  powerKw: number;
  origPerPartKwh: number;
  optPerPartKwh: number;
  savedPerPartKwh: number;
  savedPct: number | null;
  origBatchKwh: number | null;
  optBatchKwh: number | null;
  savedBatchKwh: number | null;
}

export type BreakEvenCase = 'no-data' | 'same-cost' | 'cheaper-immediately' | 'never-breaks-even';

export interface BreakEven {
  case: BreakEvenCase;
  origTotalCostPerPart: number | null;
  optTotalCostPerPart: number | null;
  savedPerPart: number | null;
  hourlyRate: number;
  hasToolingData: boolean;
  message: string;
}

export interface BatchToolRow {
  toolCode: string;
  origInsertsNeeded: number | null;
  optInsertsNeeded: number | null;
  origBatchCost: number | null;
  optBatchCost: number | null;
}

export interface BatchComparison {
  quantity: number;
  origBatchTimeMins: number;
  optBatchTimeMins: number;
  batchTimeSavedMins: number;
  origBatchCost: number | null;
  optBatchCost: number | null;
  batchCostSaved: number | null;
  toolRows: BatchToolRow[];
}

export interface ProgramToolCostRow {
  toolCode: string;
  estTimeMinutes: number | null;
  cost: ToolCost;
}

export interface ProgramCostSummary {
  programName: string;
  toolRows: ProgramToolCostRow[];
  totalTimeMins: number;
  totalCostPerPart: number | null;
}

export interface ProgramBatchRow {
  toolCode: string;
  insertsNeeded: number | null;
  batchCost: number | null;
}

export interface ProgramBatch {
  quantity: number;
  batchTimeMins: number;
  batchCost: number | null;
  toolRows: ProgramBatchRow[];
}

export type OptimizeDiffStatus = 'same' | 'changed' | 'removed' | 'added';

export interface OptimizeDiff {
  original: { move: Move; status: OptimizeDiffStatus }[];
  optimized: { move: Move; status: OptimizeDiffStatus }[];
  hasDiff: boolean;
}

// Interface of the core's reports module (only the tests call it so far).
/** `costs` maps bare tool codes to their inputs. */
export function toolCostPerPart(toolCode: string, costs: CostOverrideMap, tool: ToolEntry): ToolCost {
  return callCore<ToolCost>('toolCostPerPart', [toolCode, costs, tool]);
}

export function compareTools(
  original: SetupSheetData,
  optimized: SetupSheetData,
  costsOriginal: CostOverrideMap,
  costsOptimized: CostOverrideMap,
): ToolComparison {
  return callCore<ToolComparison>('compareTools', [original, optimized, costsOriginal, costsOptimized]);
}

export function buildChangeLog(diffs: readonly ToolDiff[]): ChangeLogEntry[] {
  return callCore<ChangeLogEntry[]>('buildChangeLog', [diffs]);
}

export function timeBreakdown(
  cutting: number, rapid: number, toolChange: number, dwell: number, total: number,
): TimeBreakdown {
  return callCore<TimeBreakdown>('timeBreakdown', [cutting, rapid, toolChange, dwell, total]);
}

export function energyEstimate(powerKw: number, origMinutes: number, optMinutes: number, quantity: number): EnergyEstimate {
  return callCore<EnergyEstimate>('energyEstimate', [powerKw, origMinutes, optMinutes, quantity]);
}

export function breakEven(
  origMinutes: number,
  optMinutes: number,
  hourlyRate: number,
  origTooling: number | null,
  optTooling: number | null,
): BreakEven {
  return callCore<BreakEven>('breakEven', [origMinutes, optMinutes, hourlyRate, origTooling, optTooling]);
}

/**
 * Null when the quantity is not above 0. Only what the batch reads crosses
 * (codes, costs, estimates, totals), so a quantity keystroke stays cheap.
 */
export function compareBatch(comparison: ToolComparison, quantity: number): BatchComparison | null {
  const estimate = (e: ToolEntry | null) => (e ? { estTimeMinutes: e.estTimeMinutes } : null);
  const slim = {
    ...comparison,
    toolDiffs: comparison.toolDiffs.map((d) => ({
      toolCode: d.toolCode,
      original: estimate(d.original),
      optimized: estimate(d.optimized),
      origCost: d.origCost,
      optCost: d.optCost,
    })),
  };
  return callCore<BatchComparison | null>('compareBatch', [slim, quantity]);
}

export function programCostSummary(data: SetupSheetData, costs: CostOverrideMap): ProgramCostSummary {
  return callCore<ProgramCostSummary>('programCostSummary', [data, costs]);
}

/** Null when the quantity is not above 0. */
export function programBatch(summary: ProgramCostSummary, quantity: number): ProgramBatch | null {
  return callCore<ProgramBatch | null>('programBatch', [summary, quantity]);
}

export function insertsNeeded(cost: ToolCost | null, estTimeMinutes: number | null, quantity: number): number | null {
  return callCore<number | null>('insertsNeeded', [cost, estTimeMinutes, quantity]);
}

// Interface of the core's reports module (only the tests call it so far).
export function describeChange(
  origMin: number, origMax: number, optMin: number, optMax: number,
): { dir: 'increased' | 'reduced' | 'unchanged'; pct: string } {
  return callCore('describeChange', [origMin, origMax, optMin, optMax]);
}

// Interface of the core's reports module (only the tests call it so far).
/** "—", "180" or "200–260". */
export function formatRange(range: ValueRange | null): string {
  return callCore<string>('formatRange', [range]);
}

// Interface of the core's reports module (only the tests call it so far).
/** Null when either list is empty. Small lists only: the workspace uses pipelineOptimizeDiff. */
export function computeOptimizeDiff(movesK1: readonly Move[], movesK2: readonly Move[]): OptimizeDiff | null {
  return callCore<OptimizeDiff | null>('computeOptimizeDiff', [movesK1, movesK2]);
}

/** The optimise comparison's two programs' setup data. */
export interface OptimizeSetupData {
  original: SetupSheetData;
  optimized: SetupSheetData;
}

/** Both programs' setup data, each as one channel, from the moves the pipeline holds. */
export function pipelineOptimizeSetupData(rawOriginal: string, rawOptimized: string): OptimizeSetupData {
  return callCore('pipelineOptimizeSetupData', [rawOriginal, rawOptimized]);
}

/** pipelineOptimizeSetupData's figures built in the core a slice at a time. */
export interface OptimizeSetupBuild {
  /** One slice: about `budget` lines of a text scanned, or one pass over a program's moves. True once ready. */
  step(budget: number): boolean;
  /** The figures, once `step` has answered true. */
  result(): OptimizeSetupData;
  /** Lets go of what the core keeps for the build. */
  release(): void;
}

/** The most a step may be given: a whole text or a whole move list at once. */
export const WHOLE_STEP = 0x3fffffff;

/**
 * Begins pipelineOptimizeSetupData(rawOriginal, rawOptimized) in slices over
 * the moves the pipeline holds now. A text the pipeline already holds is read
 * there; any other is handed in once through memory, never as JSON.
 */
export function beginPipelineOptimizeSetup(rawOriginal: string, rawOptimized: string): OptimizeSetupBuild {
  const mod = coreModule() as ReportsCore;
  const begin = (texts: readonly [string | null, string | null], revisions: readonly [number, number]): number => {
    const bytes = texts.map((t) => (t === null ? null : new TextEncoder().encode(t)));
    const ptrs = bytes.map((b) => (b ? mod._malloc(b.length + 1) : 0));
    try {
      bytes.forEach((b, i) => b && mod.HEAPU8.set(b, ptrs[i]));
      return mod._vq_pipeline_optimize_setup_begin(
        revisions[0], ptrs[0], bytes[0]?.length ?? 0, revisions[1], ptrs[1], bytes[1]?.length ?? 0,
      );
    } finally {
      for (const p of ptrs) if (p) mod._free(p);
    }
  };
  const raws = [rawOriginal, rawOptimized] as const;
  const revisions = [heldTextRevision(1, rawOriginal), heldTextRevision(2, rawOptimized)] as const;
  let handle = begin([revisions[0] < 0 ? raws[0] : null, revisions[1] < 0 ? raws[1] : null], revisions);
  // The module's text moved on without this page's knowing: both go in whole.
  if (handle < 0 && (revisions[0] >= 0 || revisions[1] >= 0)) handle = begin(raws, [-1, -1]);
  if (handle < 0) throw new CoreError('the setup data could not be begun');
  let live = true;
  return {
    step: (budget) => {
      const r = live ? mod._vq_pipeline_optimize_setup_step(handle, Math.min(WHOLE_STEP, Math.max(1, Math.floor(budget)))) : -1;
      if (r < 0) throw new CoreError('the setup data could not be built');
      return r === 1;
    },
    result: () => callCore<OptimizeSetupData>('pipelineOptimizeSetupResult', [handle]),
    release: () => {
      if (live) mod._vq_pipeline_optimize_setup_release(handle);
      live = false;
    },
  };
}

/** Per move of each channel 0 same, 1 changed, 2 removed, 3 added. */
export interface PipelineOptimizeDiff {
  original: Uint8Array;
  optimized: Uint8Array;
  hasDiff: boolean;
}

interface ReportsCore extends CoreModule {
  _vq_pipeline_optimize_diff(): number;
  _vq_pipeline_optimize_setup_begin(
    revisionK1: number, textK1: number, bytesK1: number, revisionK2: number, textK2: number, bytesK2: number,
  ): number;
  _vq_pipeline_optimize_setup_step(handle: number, budget: number): number;
  _vq_pipeline_optimize_setup_release(handle: number): void;
}

export const DIFF_STATUS_NAMES: readonly OptimizeDiffStatus[] = ['same', 'changed', 'removed', 'added'];

/** The comparison of the moves the pipeline holds; null when either channel has none. */
export function pipelineOptimizeDiff(): PipelineOptimizeDiff | null {
  const mod = coreModule() as ReportsCore;
  const ptr = mod._vq_pipeline_optimize_diff();
  if (!ptr) throw new CoreError('the comparison could not be built');
  const h = mod.HEAP32.subarray(ptr >> 2, (ptr >> 2) + 5);
  if (h[0] < 0) return null;
  return {
    original: mod.HEAPU8.slice(h[2], h[2] + h[1]),
    optimized: mod.HEAPU8.slice(h[4], h[4] + h[3]),
    hasDiff: h[0] === 1,
  };
}
