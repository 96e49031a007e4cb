// The setup sheet from the core: its data, the value texts of a row, the
// tool path drawing, the printout and the XLS workbook.
import { callCore } from './runtime';
import type { ChannelTransform, Move } from './interpreter';
import type { ProgramStats, SyncPoint } from './sync';

/** A single value has min === max. */
export interface ValueRange {
  min: number;
  max: number;
}

export interface ToolEntry {
  toolCode: string;
  offsetNum: string;
  description: string;
  speedG96: ValueRange | null;
  speedG97: ValueRange | null;
  feedG98: ValueRange | null;
  feedG99: ValueRange | null;
  g50S: number | null;
  noG50Warning: boolean;
  spindleDir: 'CW' | 'CCW' | 'CW/CCW' | null;
  coolant: boolean | 'partial';
  insertPlate: string;
  radius: string;
  rangeMinX: number | null;
  rangeMaxX: number | null;
  rangeMinZ: number | null;
  rangeMaxZ: number | null;
  estTimeMinutes: number | null;
  opCount: number;
}

export interface SetupSheetData {
  programName: string;
  ch1Tools: ToolEntry[];
  ch2Tools: ToolEntry[];
  isDual: boolean;
  stats: ProgramStats;
}

/** Per-tool cost inputs as the setup sheet stores them. */
export interface CostOverride {
  numEdges?: number;
  costPerInsert?: number;
  toolLifePerEdge?: number;
  toolLifeUnit?: 'parts' | 'minutes';
}
/** Keys "ch1:" or "ch2:" followed by the tool code. */
export type CostOverrideMap = Record<string, CostOverride>;

/** The value texts of one tool row: "" where a cell shows nothing, "—" for an unknown value. */
export interface RowTexts {
  speedRpm: string;
  speedVc: string;
  feedRev: string;
  feedMin: string;
  maxRpm: string;
  xRange: string;
  zRange: string;
  spindleDir: string;
  estTime: string;
  numEdges: string;
  costPerInsert: string;
  toolLife: string;
  costPerPart: string;
}

/** The hand-over from the main window. */
export interface SetupSheetHandover {
  rawK1: string;
  rawK2: string;
  movesK1: Move[];
  movesK2: Move[];
  isDual: boolean;
  k1t: ChannelTransform;
  k2t: ChannelTransform;
  syncPoints: SyncPoint[];
  isOptimizeMode?: boolean;
  isCostAnalysisMode?: boolean;
}

export interface ManualToolRow {
  id: string;
  channelKey: 'ch1' | 'ch2';
  toolCode: string;
  offsetNum: string;
  description: string;
  speed: string;
  maxRpm: string;
  xRange: string;
  zRange: string;
  spindleDir: string;
  feed: string;
  estTime: string;
  insertPlate: string;
  radius: string;
  insertGrade: string;
  holderType: string;
  note: string;
  holderIdInternal: string;
  toolIdInternal: string;
  insertIdInternal: string;
  coolant: boolean;
}

/** What the printout and the workbook are written from. */
export interface SetupSheetState {
  input: SetupSheetHandover;
  header: { program: string; date: string; operator: string; stock: string; notes: string };
  columns: Record<string, boolean>;
  overrides: Record<string, Record<string, string>>;
  costOverrides: CostOverrideMap;
  hidden: string[];
  manualRows: ManualToolRow[];
  channelTitles: [string, string];
  includeDrawing: boolean;
  landscape: boolean;
}

export function buildSetupSheetData(
  rawK1: string,
  rawK2: string,
  movesK1: readonly Move[],
  movesK2: readonly Move[],
  isDual: boolean,
  syncPoints: readonly SyncPoint[],
): SetupSheetData {
  return callCore<SetupSheetData>('buildSetupSheetData', [rawK1, rawK2, movesK1, movesK2, isDual, syncPoints]);
}

export function setupSheetRowTexts(tool: ToolEntry, cost: CostOverride | undefined): RowTexts {
  return callCore<RowTexts>('setupSheetRowTexts', [tool, cost ?? {}]);
}

export function toolpathSvg(
  movesK1: readonly Move[],
  movesK2: readonly Move[],
  k1t: ChannelTransform,
  k2t: ChannelTransform,
  isDual: boolean,
  width = 900,
  height = 260,
  light = false,
): string {
  return callCore<string>('toolpathSvg', [movesK1, movesK2, k1t, k2t, isDual, width, height, light]);
}

export function printPageCss(landscape: boolean): string {
  return callCore<string>('printPageCss', [landscape]);
}

/** '2026-12-14' as '14. 12. 2026'; anything else as it stands. */
export function formatSheetDate(isoDate: string): string {
  return callCore<string>('formatSheetDate', [isoDate]);
}

export function setupSheetPrintout(state: SetupSheetState): string {
  return callCore<string>('setupSheetPrintout', [state]);
}

export function setupSheetXls(state: SetupSheetState): string {
  return callCore<string>('setupSheetXls', [state]);
}

export function setupSheetXlsName(program: string): string {
  return callCore<string>('setupSheetXlsName', [program]);
}
