// The setup sheet from the core: its data, the value texts of a row, the
// tool path drawing, the printout and the XLS workbook.
import { callCore, coreModule, CoreError, type CoreModule } from './runtime';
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

/** The hand-over from the main window (its record as the main window writes it). */
export interface SetupSheetHandover {
  rawK1: string;
  rawK2: string;
  movesK1: Move[];
  movesK2: Move[];
  isDual: boolean;
  k1t: ChannelTransform;
  k2t: ChannelTransform;
  syncPoints: readonly SyncPoint[];
  isOptimizeMode: boolean;
  isCostAnalysisMode: boolean;
  /** The control the texts are written for: what some of their words mean depends on it ("fanuc" and G-code list 3 when absent). */
  dialect?: string;
  mitsubishiGCodeList?: number;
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
  /** The hand-over, or its JSON text as it came from storage. */
  input: SetupSheetHandover | string;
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

/** The window's data and on-screen drawing of a hand-over text. */
export interface SetupSheetView {
  data: SetupSheetData;
  svg: string;
  isOptimizeMode: boolean;
  isCostAnalysisMode: boolean;
}

/**
 * Reads the hand-over text in the core (the moves cross once) and derives the
 * setup data and the drawing; throws a CoreError when the text is not JSON or
 * a field has the wrong type.
 */
export function setupSheetView(handoverText: string): SetupSheetView {
  // A long hand-over (megabytes of moves) is written straight into the
  // module's memory and read there without a general JSON tree.
  const mod = coreModule() as CoreModule & { _vq_setup_sheet_view(text: number, bytes: number): number };
  const cap = handoverText.length * 3 + 1;
  const textPtr = mod._malloc(cap);
  let replyText: string;
  try {
    const { written = 0 } = new TextEncoder().encodeInto(handoverText, mod.HEAPU8.subarray(textPtr, textPtr + cap));
    const out = mod._vq_setup_sheet_view(textPtr, written);
    try {
      replyText = mod.UTF8ToString(out);
    } finally {
      mod._vq_result_free(out);
    }
  } finally {
    mod._free(textPtr);
  }
  const reply = JSON.parse(replyText) as { ok?: SetupSheetView; error?: string };
  if (reply.error !== undefined) throw new CoreError(reply.error);
  return reply.ok as SetupSheetView;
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
