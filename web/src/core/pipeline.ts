// The workspace's program pipeline, run inside the core: one instance lives in
// the module between calls and keeps its caches per channel, so a change of K1
// does not reinterpret K2. Texts go in through memory only when they changed;
// the final moves come out as columns (or JSON records) only for a channel
// whose generation moved on.
import { callCore, coreModule, CoreError, withUtf8, type CoreModule } from './runtime';
import { copyMoveColumns, copyRawLines, type Bounds, type InterpretedColumns, type MachineConfig, type Move, type ToolListItem } from './interpreter';
import { extractFromJson, mapFromJson, mapToJson, type MacroExtract, type MacroScope, type MacroValueMap } from './macro';
import type { ChannelStats, ProgramStats, SyncPoint, TimingSettings } from './sync';
import { takePipelineMoves } from './pipeline-moves';
export { holdListCopies } from './pipeline-moves';
import { heldMovesSource } from './view';
import { spliceByOrigin } from '../base/textOrigins';

export interface SetmsEntry {
  lineNumber: number;
  spindleN: number | null;
}

export interface PipelineInput {
  /** The interpreter texts (after the quiet time). */
  textK1: string;
  textK2: string;
  /** The configuration in use, not its optimise copy. */
  config: MachineConfig;
  optimizeMode: boolean;
  macroScope: MacroScope;
  userValuesK1: ReadonlyMap<number, number>;
  userValuesK2: ReadonlyMap<number, number>;
}

export interface PipelineChannel {
  /** Grows whenever the channel's final moves are replaced. */
  generation: number;
  moveCount: number;
  bounds: Bounds;
  tools: ToolListItem[];
  macroExtract: MacroExtract;
  macroMap: MacroValueMap;
  /** Siemens R parameters for the macro panel (empty for other dialects). */
  rParameters: Map<number, number>;
}

export interface PipelineSummary {
  twoChannel: boolean;
  k1: PipelineChannel;
  k2: PipelineChannel;
  setmsEntries: SetmsEntry[];
  lastSpindle: number | null;
  syncPoints: SyncPoint[];
  viewBounds: Bounds;
}

interface ChannelJson {
  generation: number;
  moveCount: number;
  bounds: Bounds;
  tools: ToolListItem[];
  macroExtract: { varNumbers: number[]; assignments: Record<string, number>; commentedAssignments: Record<string, number> };
  macroMap: Record<string, number>;
  rParameters: Record<string, number>;
}

interface PipelineCore extends CoreModule {
  _vq_pipeline_set_text(channel: number, text: number, bytes: number): number;
  _vq_pipeline_text_revision(channel: number): number;
  _vq_pipeline_splice_text(channel: number, revision: number, head: number, tail: number, text: number, bytes: number): number;
  _vq_pipeline_columns(channel: number): number;
  _vq_pipeline_move(channel: number, index: number): number;
  _vq_pipeline_rawlines(channel: number): number;
  _vq_pipeline_step(budget: number): number;
  _vq_pipeline_prepare(budget: number): number;
}
const core = (): PipelineCore => coreModule() as PipelineCore;

// The texts the module holds, with the revision the module gave each, so an
// unchanged text is not copied again and an edited one only in its changed part.
const sent: [{ text: string | null; revision: number }, { text: string | null; revision: number }] = [
  { text: null, revision: -1 },
  { text: null, revision: -1 },
];

const isHighSurrogate = (c: number) => c >= 0xd800 && c <= 0xdbff;
const isLowSurrogate = (c: number) => c >= 0xdc00 && c <= 0xdfff;

// Exported for its tests, which check it alone; in the page only `sendText` calls it.
/**
 * The lengths of the common start and end of `a` and `b` (together never
 * longer than the shorter text), neither ending inside a surrogate pair. Found
 * by halving with the engine's own string compares, not char by char.
 */
export function commonEnds(a: string, b: string): { head: number; tail: number } {
  const n = Math.min(a.length, b.length);
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi + 1) >>> 1;
    if (a.substring(lo, mid) === b.substring(lo, mid)) lo = mid;
    else hi = mid - 1;
  }
  let head = lo;
  if (head > 0 && isHighSurrogate(a.charCodeAt(head - 1))) head--;
  const la = a.length;
  const lb = b.length;
  lo = 0;
  hi = n - head;
  while (lo < hi) {
    const mid = (lo + hi + 1) >>> 1;
    if (a.substring(la - mid, la - lo) === b.substring(lb - mid, lb - lo)) lo = mid;
    else hi = mid - 1;
  }
  let tail = lo;
  if (tail > 0 && isLowSurrogate(a.charCodeAt(la - tail))) tail--;
  return { head, tail };
}

function sendText(channel: 1 | 2, text: string): void {
  const held = sent[channel - 1];
  if (held.text === text) return;
  const mod = core();
  if (held.text !== null) {
    // Only the changed part goes in; the module refuses it (-1) when its text
    // is not the one last sent from here, and the whole text follows. The
    // editor's texts say what changed without being read whole.
    const known = spliceByOrigin(held.text, text);
    const { head, tail } = known ?? commonEnds(held.text, text);
    const inserted = known ? known.inserted : text.substring(head, text.length - tail);
    const revision = withUtf8(mod, inserted, (ptr, bytes) =>
      mod._vq_pipeline_splice_text(channel, held.revision, head, tail, ptr, bytes),
    );
    if (revision >= 0) {
      sent[channel - 1] = { text, revision };
      return;
    }
  }
  if (withUtf8(mod, text, (ptr, bytes) => mod._vq_pipeline_set_text(channel, ptr, bytes)) !== 0) {
    sent[channel - 1] = { text: null, revision: -1 };
    throw new CoreError('text not accepted');
  }
  sent[channel - 1] = { text, revision: mod._vq_pipeline_text_revision(channel) };
}

/**
 * The module's revision of `channel`'s text when `text` is the one last
 * handed in for it, else -1: a reader of the held text then knows it reads
 * `text` without sending it again.
 */
export function heldTextRevision(channel: 1 | 2, text: string): number {
  const held = sent[channel - 1];
  return held.text !== null && held.text === text ? held.revision : -1;
}

const channelFromJson = (c: ChannelJson): PipelineChannel => ({
  generation: c.generation,
  moveCount: c.moveCount,
  bounds: c.bounds,
  tools: c.tools,
  macroExtract: extractFromJson(c.macroExtract),
  macroMap: mapFromJson(c.macroMap),
  rParameters: mapFromJson(c.rParameters),
});

/** Brings the pipeline up to date with `input`; only what changed is recomputed. */
export function runPipeline(input: PipelineInput): PipelineSummary {
  sendText(1, input.textK1);
  sendText(2, input.textK2);
  const r = callCore<Omit<PipelineSummary, 'k1' | 'k2'> & { k1: ChannelJson; k2: ChannelJson }>('runPipeline', [inputJson(input)]);
  return { ...r, k1: channelFromJson(r.k1), k2: channelFromJson(r.k2) };
}

const inputJson = (input: PipelineInput) => ({
  config: input.config,
  optimizeMode: input.optimizeMode,
  macroScope: input.macroScope,
  userValuesK1: mapToJson(input.userValuesK1),
  userValuesK2: mapToJson(input.userValuesK2),
});

/**
 * Starts a run of the pipeline toward `input` that `stepPipeline` carries on
 * a slice at a time; a run still in progress is dropped. Until the new run
 * ends, every reader (summary, columns, moves, statistics) sees the last
 * finished result.
 */
export function beginPipeline(input: PipelineInput): void {
  sendText(1, input.textK1);
  sendText(2, input.textK2);
  callCore('beginPipeline', [inputJson(input)]);
}

/**
 * One slice of the run: about `budget` lines interpreted, or their share of
 * lighter work (lines scanned, moves copied), at most 4096. True once the run
 * has ended and its result is the one every reader sees.
 */
export function stepPipeline(budget: number): boolean {
  const r = core()._vq_pipeline_step(Math.max(1, Math.floor(budget)));
  if (r < 0) throw new CoreError('the pipeline run failed');
  return r === 1;
}

/**
 * Work of the next edit's run done ahead while the page is idle, about
 * `budget` units: a long final list copied for the next edit to build in.
 * True once nothing is left (or a run is in progress, or it failed).
 */
export function preparePipeline(budget: number): boolean {
  return core()._vq_pipeline_prepare(Math.max(1, Math.floor(budget))) !== 0;
}

/** The summary of the last finished run. */
export function pipelineSummary(): PipelineSummary {
  const r = callCore<Omit<PipelineSummary, 'k1' | 'k2'> & { k1: ChannelJson; k2: ChannelJson; running?: boolean }>('pipelineSummary', []);
  const { running: _running, ...rest } = r;
  return { ...rest, k1: channelFromJson(r.k1), k2: channelFromJson(r.k2) };
}

const generationOf = (channel: 1 | 2): number =>
  callCore<{ k1: { generation: number }; k2: { generation: number } }>('pipelineGenerations', [])[
    channel === 1 ? 'k1' : 'k2'
  ].generation;

/**
 * The final moves of a channel as records, each read from the moves the core
 * holds when first read; the list keeps reading the moves it was taken from.
 */
export function pipelineMoves(channel: 1 | 2): Move[] {
  const generation = generationOf(channel);
  const moves = takePipelineMoves(channel);
  // The view stores these from the core's copy while it is the same.
  heldMovesSource.set(moves, () => (generationOf(channel) === generation ? channel : null));
  return moves;
}

/**
 * The statistics over the moves the pipeline holds: K1 alone, or both
 * channels and the program (its total aware of the sync points). No move
 * crosses to the page.
 */
export function pipelineStats(settings: TimingSettings, twoChannel: false): ChannelStats;
export function pipelineStats(settings: TimingSettings, twoChannel: true, syncPoints: readonly SyncPoint[] | null): ProgramStats;
export function pipelineStats(
  settings: TimingSettings,
  twoChannel: boolean,
  syncPoints: readonly SyncPoint[] | null = null,
): ChannelStats | ProgramStats {
  return callCore<ChannelStats | ProgramStats>('pipelineStats', [settings, twoChannel, syncPoints]);
}

// Only the tests call it: they compare the columns with the records as JSON.
/** The same records as JSON from the core (a page of them with start and count); far slower for long lists. */
export function pipelineMovesJson(channel: 1 | 2, start = 0, count?: number): Move[] {
  return callCore<Move[]>('pipelineMoves', count === undefined ? [channel, start] : [channel, start, count]);
}

// Only the tests call it (the page reads the moves through pipelineMoves); kept exported for them.
/**
 * The final moves of a channel as columns copied out of the core. `move(i)`
 * reads one full record from the pipeline while the channel's generation is
 * the one the columns were taken at, else it answers null.
 */
export function pipelineColumns(channel: 1 | 2, generation: number): InterpretedColumns {
  const mod = core();
  const headerPtr = mod._vq_pipeline_columns(channel);
  if (!headerPtr) throw new CoreError('the moves could not be handed over');
  const columns = copyMoveColumns(mod, headerPtr);
  let live = true;
  const current = () => live && generationOf(channel) === generation;
  return {
    ...columns,
    move(index: number): Move | null {
      if (!Number.isInteger(index) || !current()) return null;
      const m = core();
      const p = m._vq_pipeline_move(channel, index);
      if (!p) return null;
      try {
        return JSON.parse(m.UTF8ToString(p)) as Move;
      } finally {
        m._vq_result_free(p);
      }
    },
    rawLines(): { index: Int32Array; texts: string[] } {
      if (!current()) throw new CoreError('the moves were replaced');
      const m = core();
      const ptr = m._vq_pipeline_rawlines(channel);
      if (!ptr) throw new CoreError('the line texts could not be handed over');
      return copyRawLines(m, ptr, columns.count);
    },
    free(): void {
      live = false;
    },
  };
}
