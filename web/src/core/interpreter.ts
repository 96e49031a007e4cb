// The G-code interpreter and the machine model: typed calls into the core,
// and the columnar hand-over of a whole move list for the canvas.
import { callCore, coreModule, CoreError, type CoreModule } from './runtime';

export type MoveType = 'G0' | 'G1' | 'G2' | 'G3' | 'G4' | 'G28';
export type FeedMode = 'per_rev' | 'per_min';
export type SpindleMode = 'G96' | 'G97';
/** A lathe point: x is a radius in mm, z in mm. */
export interface LathePoint {
  x: number;
  z: number;
}
export interface Move {
  type: MoveType;
  from: LathePoint;
  to: LathePoint;
  clockwise: boolean;
  toolIndex: number;
  toolCode: string;
  lineNumber: number;
  rawLine: string;
  feedRate?: number;
  feedMode?: FeedMode;
  spindleRpm?: number;
  spindleMode?: SpindleMode;
  cssSpeed?: number;
  durationMs: number;
  center?: LathePoint;
  radius?: number;
  warning?: string;
  dwellMs?: number;
  isToolChangeDwell?: boolean;
}
export type RefReturnOrder = 'simultaneous' | 'x-first' | 'z-first';
/** How G28 returns: refX a diameter, refZ in mm; null for the fallback point. */
export interface RefOptions {
  refX: number | null;
  refZ: number | null;
  refReturnOrder: RefReturnOrder;
}
// Interface of the core's interpreter module (only the tests use it so far).
export const DEFAULT_REF_OPTIONS: RefOptions = { refX: null, refZ: null, refReturnOrder: 'simultaneous' };
export interface Bounds {
  minX: number;
  maxX: number;
  minZ: number;
  maxZ: number;
}
export interface ToolListItem {
  code: string;
  index: number;
}
export type CncDialect = 'fanuc' | 'siemens' | 'fagor' | 'okuma' | 'mitsubishi' | 'haas';
export interface DialectOptions {
  enableGoto?: boolean;
  mitsubishiGCodeList?: 2 | 3;
}

export interface ChannelConfig {
  xDirection: 'top-down' | 'bottom-up';
  zDirection: 'normal' | 'mirrored';
  zOffset?: number;
}
export interface MachineConfig {
  mode: '1-channel' | '2-channel';
  cncDialect: CncDialect | string;
  k1: ChannelConfig;
  k2: ChannelConfig;
  syncRange: { min: number; max: number };
  useRefPoints: boolean;
  refX: number;
  refZ: number;
  refReturnOrder: RefReturnOrder;
  toolChangeTimeEnabled: boolean;
  toolChangeTimeSeconds: number;
  enableGoto: boolean;
  rapidFeedRate: number;
  mitsubishiGCodeList?: 2 | 3;
}
/** A channel point (z, x) is drawn at (z·zSign + zAdd, x·xSign). */
export interface ChannelTransform {
  xSign: 1 | -1;
  zSign: 1 | -1;
  zAdd: number;
}
export interface MachinePreset {
  id: string;
  name: string;
  description: string;
  config: MachineConfig;
}
export interface SavedMachine {
  id: string;
  name: string;
  config: MachineConfig;
  createdAt: string;
}

// Interface of the core's interpreter module (only the tests call it so far).
/**
 * The moves of one channel's text. Built from the columnar hand-over, which
 * is many times faster than the JSON call for long programs and gives the
 * same records.
 */
export function interpretProgram(
  text: string,
  refOptions: RefOptions = DEFAULT_REF_OPTIONS,
  dialect: string = 'fanuc',
  enableGoto = false,
  rapidFeedRate = 15000,
  mitsubishiGCodeList: 2 | 3 = 3,
): Move[] {
  const cols = interpretColumns(text, refOptions, dialect, enableGoto, rapidFeedRate, mitsubishiGCodeList);
  try {
    return movesOfColumns(cols);
  } finally {
    cols.free();
  }
}
export const listTools = (moves: readonly Move[]): ToolListItem[] => callCore<ToolListItem[]>('listTools', [moves]);
export const computeBounds = (moves: readonly Move[]): Bounds => callCore<Bounds>('computeBounds', [moves]);
// Interface of the core's interpreter module (only the tests call it so far).
export const normalizeDialect = (text: string, dialect: string, options: DialectOptions = {}): string =>
  callCore<string>('normalizeDialect', [text, dialect, options]);
/** R number → value of the Siemens R parameter assignments. */
export const parseRParameters = (text: string): Record<number, number> =>
  callCore<Record<number, number>>('parseRParameters', [text]);

export const supportsTwoChannels = (dialect?: string | null): boolean =>
  callCore<boolean>('supportsTwoChannels', [dialect ?? null]);
export const channelTransform = (config: MachineConfig, channel: 1 | 2): ChannelTransform =>
  callCore<ChannelTransform>('channelTransform', [config, channel]);
export const optimizeModeConfig = (config: MachineConfig): MachineConfig =>
  callCore<MachineConfig>('optimizeModeConfig', [config]);
/** A fresh copy of the defaults on every call. */
export const defaultMachineConfig = (): MachineConfig => callCore<MachineConfig>('DEFAULT_MACHINE_CONFIG', []);
export const systemPresets = (): MachinePreset[] => callCore<MachinePreset[]>('SYSTEM_PRESETS', []);
/** The stored last configuration merged over the defaults, or null when absent or unreadable. */
export const readLastConfig = (storedText: string | null): MachineConfig | null =>
  callCore<MachineConfig | null>('readLastConfig', [storedText]);
/** The stored saved-machine list with malformed entries dropped. */
export const readSavedMachines = (storedText: string | null): SavedMachine[] =>
  callCore<SavedMachine[]>('readSavedMachines', [storedText]);
/** Any record laid over the defaults field by field. */
export const machineConfigFromJson = (value: unknown): MachineConfig =>
  callCore<MachineConfig>('machineConfigFromJson', [value]);
/** How G28 returns under a machine configuration. */
export const refOptionsOf = (config: MachineConfig): RefOptions => ({
  refX: config.useRefPoints ? config.refX : null,
  refZ: config.useRefPoints ? config.refZ : null,
  refReturnOrder: config.refReturnOrder,
});

export const addressValue = (line: string, letter: string): number | null =>
  callCore<number | null>('addressValue', [line, letter]);
export const gWordList = (line: string): number[] => callCore<number[]>('gWordList', [line]);
export const rpmFromSurfaceSpeed = (diameter: number, vc: number, maxRpm: number): number =>
  callCore<number>('rpmFromSurfaceSpeed', [diameter, vc, maxRpm]);
export const moveDurationMs = (
  type: MoveType, from: LathePoint, to: LathePoint, center: LathePoint | null, radius: number | null,
  clockwise: boolean, feedRate: number, feedMode: FeedMode, spindleRpm: number, dwellMs: number | null,
  rapidFeedRate = 15000,
): number =>
  callCore<number>('moveDurationMs', [type, from, to, center, radius, clockwise, feedRate, feedMode, spindleRpm, dwellMs, rapidFeedRate]);

// ---- the columnar hand-over ----

interface InterpreterCore extends CoreModule {
  _vq_moves_columns(
    text: number, textBytes: number, dialect: number, enableGoto: number, rapidFeedRate: number,
    mitsubishiGCodeList: number, refX: number, refZ: number, refReturnOrder: number,
  ): number;
  _vq_moves_columns_header(handle: number): number;
  _vq_moves_columns_move(handle: number, index: number): number;
  _vq_moves_columns_rawlines(handle: number): number;
  _vq_moves_columns_free(handle: number): void;
}
const core = (): InterpreterCore => coreModule() as InterpreterCore;

/** Codes of the `type` column. */
export const MOVE_TYPE_CODES: readonly MoveType[] = ['G0', 'G1', 'G2', 'G3', 'G4', 'G28'];
// Exported for its tests, which check it alone; in the page only `moveOfColumns` uses it.
/** Bits of the `flags` column. */
export const MoveFlags = {
  clockwise: 1,
  hasFeedMode: 2,
  perMin: 4,
  hasSpindleMode: 8,
  g96: 16,
  hasToolChangeDwell: 32,
  toolChangeDwell: 64,
} as const;

/**
 * One channel's moves as columns copied out of the core (absent numbers are
 * NaN), with the bounds, tools and the texts the columns index. The full
 * record of one move is fetched on demand; call free() when the list is
 * replaced.
 */
export interface MoveColumns {
  readonly count: number;
  readonly fromX: Float64Array;
  readonly fromZ: Float64Array;
  readonly toX: Float64Array;
  readonly toZ: Float64Array;
  readonly centerX: Float64Array;
  readonly centerZ: Float64Array;
  readonly radius: Float64Array;
  readonly feedRate: Float64Array;
  readonly spindleRpm: Float64Array;
  readonly cssSpeed: Float64Array;
  readonly durationMs: Float64Array;
  readonly dwellMs: Float64Array;
  readonly lineNumber: Int32Array;
  readonly toolIndex: Int32Array;
  /** Index into toolCodes. */
  readonly toolCode: Int32Array;
  /** Index into warnings, −1 for none. */
  readonly warning: Int32Array;
  /** Index into MOVE_TYPE_CODES. */
  readonly type: Uint8Array;
  readonly flags: Uint8Array;
  readonly toolCodes: string[];
  readonly warnings: string[];
  readonly bounds: Bounds;
  readonly tools: ToolListItem[];
  move(index: number): Move | null;
  free(): void;
}
/** Columns of interpretColumns, which can also hand over the line texts. */
export interface InterpretedColumns extends MoveColumns {
  /** Per move the index of its rawLine in `texts` (built on first call). */
  rawLines(): { index: Int32Array; texts: string[] };
}

const SLOT = {
  count: 0, fromX: 1, fromZ: 2, toX: 3, toZ: 4, centerX: 5, centerZ: 6, radius: 7, feedRate: 8, spindleRpm: 9,
  cssSpeed: 10, durationMs: 11, dwellMs: 12, lineNumber: 13, toolIndex: 14, toolCode: 15, warning: 16, type: 17,
  flags: 18, sideJson: 19, sideJsonBytes: 20, size: 21,
} as const;

/** The per-move line-text index and the distinct texts a rawlines record points at. */
export function copyRawLines(mod: CoreModule, ptr: number, count: number): { index: Int32Array; texts: string[] } {
  const r = new Int32Array(mod.HEAPU8.buffer, ptr, 3);
  if (count === 0 || r[2] === 0) return { index: new Int32Array(0), texts: [] };
  const index = new Int32Array(mod.HEAPU8.buffer, r[0], count).slice();
  const texts = JSON.parse(decoder.decode(new Uint8Array(mod.HEAPU8.buffer, r[1], r[2]))) as string[];
  return { index, texts };
}

/** The column arrays and side tables of a move-columns header, without its accessors. */
export type MoveColumnData = Omit<MoveColumns, 'move' | 'free'>;

/**
 * Copies the columns a header (see velquor/interpreter/columns.h) points at
 * out of the module's memory. Views are taken only now, since a call may
 * have grown the memory, and copied at once.
 */
export function copyMoveColumns(mod: CoreModule, headerPtr: number): MoveColumnData {
  const buf = mod.HEAPU8.buffer;
  const h = new Int32Array(buf, headerPtr, SLOT.size);
  const n = h[SLOT.count];
  const f64 = (slot: number) => new Float64Array(buf, h[slot], n).slice();
  const i32 = (slot: number) => new Int32Array(buf, h[slot], n).slice();
  const u8 = (slot: number) => new Uint8Array(buf, h[slot], n).slice();
  const side = JSON.parse(
    decoder.decode(new Uint8Array(buf, h[SLOT.sideJson], h[SLOT.sideJsonBytes])),
  ) as { toolCodes: string[]; warnings: string[]; bounds: Bounds; tools: ToolListItem[] };
  return {
    count: n,
    fromX: f64(SLOT.fromX), fromZ: f64(SLOT.fromZ), toX: f64(SLOT.toX), toZ: f64(SLOT.toZ),
    centerX: f64(SLOT.centerX), centerZ: f64(SLOT.centerZ), radius: f64(SLOT.radius),
    feedRate: f64(SLOT.feedRate), spindleRpm: f64(SLOT.spindleRpm), cssSpeed: f64(SLOT.cssSpeed),
    durationMs: f64(SLOT.durationMs), dwellMs: f64(SLOT.dwellMs),
    lineNumber: i32(SLOT.lineNumber), toolIndex: i32(SLOT.toolIndex), toolCode: i32(SLOT.toolCode),
    warning: i32(SLOT.warning), type: u8(SLOT.type), flags: u8(SLOT.flags),
    toolCodes: side.toolCodes, warnings: side.warnings, bounds: side.bounds, tools: side.tools,
  };
}
const ORDER: Record<RefReturnOrder, number> = { simultaneous: 0, 'x-first': 1, 'z-first': 2 };

/** interpretProgram with the result as columns, bounds and tools in one call. */
export function interpretColumns(
  text: string,
  refOptions: RefOptions = DEFAULT_REF_OPTIONS,
  dialect: string = 'fanuc',
  enableGoto = false,
  rapidFeedRate = 15000,
  mitsubishiGCodeList: 2 | 3 = 3,
): InterpretedColumns {
  const mod = core();
  const encoder = new TextEncoder();
  // UTF-8 needs at most 3 bytes per UTF-16 unit.
  const cap = text.length * 3 + 1;
  const textPtr = mod._malloc(cap);
  const dialectBytes = encoder.encode(dialect + '\0');
  const dialectPtr = mod._malloc(dialectBytes.length);
  let handle = 0;
  try {
    const { written } = encoder.encodeInto(text, mod.HEAPU8.subarray(textPtr, textPtr + cap));
    mod.HEAPU8.set(dialectBytes, dialectPtr);
    handle = mod._vq_moves_columns(
      textPtr, written ?? 0, dialectPtr, enableGoto ? 1 : 0, rapidFeedRate, mitsubishiGCodeList,
      refOptions.refX ?? NaN, refOptions.refZ ?? NaN, ORDER[refOptions.refReturnOrder] ?? 0,
    );
  } finally {
    mod._free(textPtr);
    mod._free(dialectPtr);
  }
  if (!handle) throw new CoreError('the program could not be interpreted');
  const columns = copyMoveColumns(mod, mod._vq_moves_columns_header(handle));
  let live = true;
  return {
    ...columns,
    move(index: number): Move | null {
      if (!live) return null;
      const m = core();
      const p = m._vq_moves_columns_move(handle, index);
      if (!p) return null;
      try {
        return JSON.parse(m.UTF8ToString(p)) as Move;
      } finally {
        m._vq_result_free(p);
      }
    },
    rawLines(): { index: Int32Array; texts: string[] } {
      if (!live) throw new CoreError('the move columns were freed');
      const m = core();
      return copyRawLines(m, m._vq_moves_columns_rawlines(handle), columns.count);
    },
    free(): void {
      if (live) core()._vq_moves_columns_free(handle);
      live = false;
    },
  };
}

const decoder = new TextDecoder();

/** One move record from the columns, each field present exactly when the core set it. */
export function moveOfColumns(c: InterpretedColumns, lines: { index: Int32Array; texts: string[] }, i: number): Move {
  const F = MoveFlags;
  const f = c.flags[i];
  const m: Move = {
    type: MOVE_TYPE_CODES[c.type[i]],
    from: { x: c.fromX[i], z: c.fromZ[i] },
    to: { x: c.toX[i], z: c.toZ[i] },
    clockwise: (f & F.clockwise) !== 0,
    toolIndex: c.toolIndex[i],
    toolCode: c.toolCodes[c.toolCode[i]],
    lineNumber: c.lineNumber[i],
    rawLine: lines.texts[lines.index[i]],
  } as Move;
  if (!Number.isNaN(c.feedRate[i])) m.feedRate = c.feedRate[i];
  if (f & F.hasFeedMode) m.feedMode = f & F.perMin ? 'per_min' : 'per_rev';
  if (!Number.isNaN(c.spindleRpm[i])) m.spindleRpm = c.spindleRpm[i];
  if (f & F.hasSpindleMode) m.spindleMode = f & F.g96 ? 'G96' : 'G97';
  if (!Number.isNaN(c.cssSpeed[i])) m.cssSpeed = c.cssSpeed[i];
  m.durationMs = c.durationMs[i];
  if (!Number.isNaN(c.centerX[i])) m.center = { x: c.centerX[i], z: c.centerZ[i] };
  if (!Number.isNaN(c.radius[i])) m.radius = c.radius[i];
  if (c.warning[i] >= 0) m.warning = c.warnings[c.warning[i]];
  if (!Number.isNaN(c.dwellMs[i])) m.dwellMs = c.dwellMs[i];
  if (f & F.hasToolChangeDwell) m.isToolChangeDwell = (f & F.toolChangeDwell) !== 0;
  return m;
}

/** Move records from columns. */
export function movesOfColumns(c: InterpretedColumns): Move[] {
  const lines = c.rawLines();
  const out: Move[] = new Array(c.count);
  for (let i = 0; i < c.count; i++) out[i] = moveOfColumns(c, lines, i);
  return out;
}
