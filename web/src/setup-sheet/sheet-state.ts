// The setup sheet window's state outside the component: the hand-over
// reader, the stored column flags, cost input edits, channel titles, the
// local date and the rows of a channel table.
import type { CostOverride, CostOverrideMap, ManualToolRow, ToolEntry } from '../core';
import { readNumberText } from '../base/number-field';
import { sheetText } from '../i18n/sheet-text';

export { HANDOVER_KEY } from './handover';
export const COLUMNS_KEY = 'setup-sheet-columns';

export type ColumnKey =
  | 'offsetNum' | 'description' | 'speed' | 'maxRpm' | 'xRange' | 'zRange' | 'spindleDir' | 'coolant' | 'feed'
  | 'estTime' | 'insertPlate' | 'radius' | 'insertGrade' | 'holderType' | 'note' | 'holderIdInternal'
  | 'toolIdInternal' | 'insertIdInternal' | 'numEdges' | 'costPerInsert' | 'toolLife' | 'costPerPart';

export type SetupSheetColumns = Record<ColumnKey, boolean>;

export interface ColumnDef {
  key: ColumnKey;
  on: boolean;
  /** Table heading. */
  head: string;
  /** Picker label: a literal, or a text key when `labelKey`. */
  label: string;
  labelKey?: boolean;
  group: string;
  minWidth: number;
  cost?: boolean;
  centred?: boolean;
}

export const COLUMNS: readonly ColumnDef[] = [
  { key: 'offsetNum', on: true, head: 'Off.', label: 'OFF. (offset)', group: 'ssGroupStandard', minWidth: 44, centred: true },
  { key: 'description', on: true, head: 'Description', label: 'Description', group: 'ssGroupStandard', minWidth: 120 },
  { key: 'speed', on: true, head: 'Speed', label: 'Speed', group: 'ssGroupStandard', minWidth: 100, centred: true },
  { key: 'maxRpm', on: true, head: 'Max RPM', label: 'Max RPM', group: 'ssGroupStandard', minWidth: 72, centred: true },
  { key: 'xRange', on: true, head: 'X range (Ø)', label: 'X Range (Ø)', group: 'ssGroupStandard', minWidth: 110, centred: true },
  { key: 'zRange', on: true, head: 'Z range', label: 'Z Range', group: 'ssGroupStandard', minWidth: 110, centred: true },
  { key: 'spindleDir', on: true, head: 'Dir.', label: 'Spindle Direction', group: 'ssGroupStandard', minWidth: 60, centred: true },
  { key: 'coolant', on: true, head: '💧', label: 'Coolant', group: 'ssGroupStandard', minWidth: 44, centred: true },
  { key: 'feed', on: false, head: 'Feed', label: 'Feed rate', group: 'ssGroupDetailed', minWidth: 100, centred: true },
  { key: 'estTime', on: false, head: 'Est. time', label: 'ssEstCycleTime', labelKey: true, group: 'ssGroupDetailed', minWidth: 72, centred: true },
  { key: 'insertPlate', on: false, head: 'Insert', label: 'Insert', group: 'ssGroupToolInsert', minWidth: 96 },
  { key: 'radius', on: false, head: 'Radius', label: 'Radius', group: 'ssGroupToolInsert', minWidth: 60 },
  { key: 'insertGrade', on: false, head: 'Grade', label: 'Insert Grade', group: 'ssGroupToolInsert', minWidth: 80 },
  { key: 'holderType', on: false, head: 'Holder', label: 'Holder / Type', group: 'ssGroupToolInsert', minWidth: 80 },
  { key: 'note', on: true, head: 'Note', label: 'ssGroupNotes', labelKey: true, group: 'ssGroupNotes', minWidth: 100 },
  { key: 'holderIdInternal', on: false, head: 'Holder ID', label: 'Holder ID', group: 'ssGroupInternalCodes', minWidth: 80 },
  { key: 'toolIdInternal', on: false, head: 'Tool ID', label: 'Tool ID', group: 'ssGroupInternalCodes', minWidth: 80 },
  { key: 'insertIdInternal', on: false, head: 'Insert ID', label: 'Insert ID', group: 'ssGroupInternalCodes', minWidth: 80 },
  { key: 'numEdges', on: false, head: 'Edges/Insert', label: 'Edges per Insert', group: 'ssGroupCostToolLife', minWidth: 70, cost: true, centred: true },
  { key: 'costPerInsert', on: false, head: 'Cost/Insert', label: 'Cost per Insert', group: 'ssGroupCostToolLife', minWidth: 80, cost: true, centred: true },
  { key: 'toolLife', on: false, head: 'Tool Life', label: 'Tool Life (parts or min/edge)', group: 'ssGroupCostToolLife', minWidth: 100, cost: true, centred: true },
  { key: 'costPerPart', on: false, head: 'Cost/Part', label: 'Est. Cost per Part', group: 'ssGroupCostToolLife', minWidth: 80, cost: true, centred: true },
];

export const COLUMN_GROUPS = [
  'ssGroupStandard', 'ssGroupDetailed', 'ssGroupToolInsert', 'ssGroupNotes', 'ssGroupInternalCodes', 'ssGroupCostToolLife',
] as const;

export function defaultColumns(): SetupSheetColumns {
  return Object.fromEntries(COLUMNS.map((c) => [c.key, c.on])) as SetupSheetColumns;
}

/** Stored flags over the defaults, field by field; anything unreadable keeps its default. */
export function readColumns(raw: string | null): SetupSheetColumns {
  const cols = defaultColumns();
  if (raw === null) return cols;
  try {
    const v: unknown = JSON.parse(raw);
    if (v && typeof v === 'object' && !Array.isArray(v)) {
      for (const c of COLUMNS) {
        const flag = (v as Record<string, unknown>)[c.key];
        if (typeof flag === 'boolean') cols[c.key] = flag;
      }
    }
  } catch {
    // the defaults
  }
  return cols;
}

/** The columns shown, in table order; cost columns only while cost columns are shown. */
export function visibleColumns(cols: SetupSheetColumns, showCost: boolean): ColumnDef[] {
  return COLUMNS.filter((c) => cols[c.key] && (!c.cost || showCost));
}

export type CostField = 'numEdges' | 'costPerInsert' | 'toolLifePerEdge' | 'toolLifeUnit';

/**
 * The map after one edit: an empty value, or one that does not read as a
 * finite number, removes the field (and a record left empty); the unit is
 * stored as "parts" or "minutes".
 */
export function applyCostEdit(map: CostOverrideMap, rowKey: string, field: CostField, value: string): CostOverrideMap {
  const record: CostOverride = { ...(map[rowKey] ?? {}) };
  if (field === 'toolLifeUnit') {
    if (value === 'minutes' || value === 'parts') record.toolLifeUnit = value;
    else delete record.toolLifeUnit;
  } else {
    const n = readNumberText(value);
    if (n !== null) record[field] = n;
    else delete record[field];
  }
  const next = { ...map };
  if (Object.keys(record).length === 0) delete next[rowKey];
  else next[rowKey] = record;
  return next;
}

/** A stored cost number as the field shows it ("" for none or one that is not finite). */
export function costFieldText(v: unknown): string {
  return typeof v === 'number' && Number.isFinite(v) ? String(v) : '';
}

export function channelTitle(channel: 1 | 2, optimize: boolean): string {
  if (optimize) return sheetText(channel === 1 ? 'ssOriginal' : 'ssOptimized');
  return channel === 1 ? 'CH1 — Left Turret' : 'CH2 — Right Turret';
}

/** Today in the window's own time zone, yyyy-mm-dd. */
export function localDate(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export const TEXT_OVERRIDE_FIELDS = [
  'description', 'insertPlate', 'radius', 'insertGrade', 'holderType', 'note', 'holderIdInternal', 'toolIdInternal',
  'insertIdInternal',
] as const;
export type TextOverrideField = (typeof TEXT_OVERRIDE_FIELDS)[number];
export type TextOverrides = Record<string, Partial<Record<TextOverrideField, string>>>;

/** The automatic value of a text cell: from the tool entry for three fields, else empty. */
export function automaticText(tool: ToolEntry, field: TextOverrideField): string {
  if (field === 'description') return tool.description;
  if (field === 'insertPlate') return tool.insertPlate;
  if (field === 'radius') return tool.radius;
  return '';
}

export function newManualRow(id: string, channelKey: 'ch1' | 'ch2'): ManualToolRow {
  return {
    id, channelKey, toolCode: '', offsetNum: '', description: '', speed: '', maxRpm: '', xRange: '', zRange: '',
    spindleDir: '', feed: '', estTime: '', insertPlate: '', radius: '', insertGrade: '', holderType: '', note: '',
    holderIdInternal: '', toolIdInternal: '', insertIdInternal: '', coolant: false,
  };
}

/** " (1 tool)", " (3 tools)". */
export function toolCountText(n: number): string {
  return ` (${n} tool${n === 1 ? '' : 's'})`;
}
