// The reports' documents from the core: the optimise report's workbook and the
// printouts of the optimise and cost analysis reports.
import { callCore } from './runtime';
import type {
  BatchComparison,
  BreakEven,
  ChangeLogEntry,
  EnergyEstimate,
  ProgramBatch,
  ProgramCostSummary,
  TimeBreakdown,
  ToolComparison,
} from './reports';
import type { CostOverride, ToolEntry } from './setup-sheet';

export interface OptimizeReportXlsx {
  fileName: string;
  contentBase64: string;
}

/** The workbook of the optimise report, in the order of exportOptimizeReportXlsx's inputs. */
export function buildOptimizeReportXlsx(
  name: string,
  originalTools: readonly ToolEntry[],
  optimizedTools: readonly ToolEntry[],
  originalCosts: Record<string, CostOverride>,
  optimizedCosts: Record<string, CostOverride>,
  comparison: ToolComparison,
  quantity = 0,
  defaultDir = '',
  changeLog?: readonly ChangeLogEntry[] | null,
  breakdowns?: { orig: TimeBreakdown; opt: TimeBreakdown } | null,
  energy?: EnergyEstimate | null,
  breakEven?: BreakEven | null,
): OptimizeReportXlsx {
  return callCore<OptimizeReportXlsx>('buildOptimizeReportXlsx', [
    name,
    originalTools,
    optimizedTools,
    originalCosts,
    optimizedCosts,
    comparison,
    quantity,
    defaultDir,
    changeLog ?? null,
    breakdowns ?? null,
    energy ?? null,
    breakEven ?? null,
  ]);
}

export interface OptimizeReportPrint {
  programName: string;
  comparison: ToolComparison;
  batch: BatchComparison | null;
  quantity: number;
  /** The quantity as the page's locale groups it. */
  quantityText: string;
  changeLog: readonly ChangeLogEntry[];
  breakdowns: { orig: TimeBreakdown; opt: TimeBreakdown };
  energy: EnergyEstimate;
  breakEven: BreakEven;
  sections: { changelog: boolean; chart: boolean; energy: boolean; breakeven: boolean };
  powerKw: number;
  hourlyRate: number;
  landscape: boolean;
}

export interface CostReportPrint {
  programName: string;
  summary: ProgramCostSummary;
  batch: ProgramBatch | null;
  quantity: number;
  quantityText: string;
  breakdown: TimeBreakdown;
  energy: EnergyEstimate;
  sections: { chart: boolean; energy: boolean };
  powerKw: number;
  landscape: boolean;
}

export function optimizeReportPrintHtml(figures: OptimizeReportPrint): string {
  return callCore<string>('optimizeReportPrintHtml', [figures]);
}

export function costReportPrintHtml(figures: CostReportPrint): string {
  return callCore<string>('costReportPrintHtml', [figures]);
}
