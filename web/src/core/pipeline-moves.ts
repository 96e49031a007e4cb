// The page's list of a channel's final moves, read record by record from the
// moves the core holds. Taking a new list costs nothing per move: the core
// keeps the moves the list was taken from (shared with the pipeline, not
// copied) and a record is made when it is first read. A list the pipeline
// has since replaced copies what it still needs into columns of its own while
// the page is idle, then lets the core drop its moves; a list the page no
// longer holds lets them go when it is collected.
import { coreModule, CoreError, type CoreModule } from './runtime';
import { MOVE_TYPE_CODES, type Move } from './interpreter';

interface TakenCore extends CoreModule {
  _vq_pipeline_moves_take(channel: number): number;
  _vq_pipeline_moves_count(id: number): number;
  _vq_pipeline_moves_records(id: number, start: number, count: number): number;
  _vq_pipeline_moves_pack(id: number, start: number, count: number): number;
  _vq_pipeline_moves_packed_bytes(): number;
  _vq_pipeline_moves_release(id: number): void;
}
const core = (): TakenCore => coreModule() as TakenCore;

/** Float64 words per record of vq_pipeline_moves_records. */
const WORDS = 22;
/** Records fetched together: reading a list in order costs one call per block. */
const BLOCK = 64;
/** One idle slice of copying a replaced list into columns, in ms. */
const COPY_SLICE_MS = 4;

const decoder = new TextDecoder();
// Most texts are short ASCII, for which a decoder call costs more than the text.
function textAt(heap: Uint8Array, ptr: number, bytes: number): string {
  if (bytes === 0) return '';
  const part = heap.subarray(ptr, ptr + bytes);
  if (bytes <= 256) {
    let k = 0;
    while (k < bytes && part[k] < 0x80) k++;
    if (k === bytes) return String.fromCharCode.apply(null, part as unknown as number[]);
  }
  return decoder.decode(part);
}

/**
 * One move record from words at `o` and its texts, each field present exactly
 * when the columns would carry it.
 */
function moveOfRecord(r: Float64Array, o: number, rawLine: string, toolCode: string, warning: string | null): Move {
  const f = r[o + 15];
  const m: Move = {
    type: MOVE_TYPE_CODES[r[o + 14]],
    from: { x: r[o], z: r[o + 1] },
    to: { x: r[o + 2], z: r[o + 3] },
    clockwise: (f & 1) !== 0,
    toolIndex: r[o + 13],
    toolCode,
    lineNumber: r[o + 12],
    rawLine,
  } as Move;
  if (!Number.isNaN(r[o + 7])) m.feedRate = r[o + 7];
  if (f & 2) m.feedMode = f & 4 ? 'per_min' : 'per_rev';
  if (!Number.isNaN(r[o + 8])) m.spindleRpm = r[o + 8];
  if (f & 8) m.spindleMode = f & 16 ? 'G96' : 'G97';
  if (!Number.isNaN(r[o + 9])) m.cssSpeed = r[o + 9];
  m.durationMs = r[o + 10];
  if (!Number.isNaN(r[o + 4])) m.center = { x: r[o + 4], z: r[o + 5] };
  if (!Number.isNaN(r[o + 6])) m.radius = r[o + 6];
  if (warning !== null) m.warning = warning;
  if (!Number.isNaN(r[o + 11])) m.dwellMs = r[o + 11];
  if (f & 32) m.isToolChangeDwell = (f & 64) !== 0;
  return m;
}

/** The texts of the record at `o` (rawLine, toolCode, warning or null), read from the module's memory or a copy's bytes. */
const textsAt = (heap: Uint8Array, r: Float64Array, o: number): [string, string, string | null] => [
  textAt(heap, r[o + 16], r[o + 17]),
  textAt(heap, r[o + 18], r[o + 19]),
  r[o + 21] >= 0 ? textAt(heap, r[o + 20], r[o + 21]) : null,
];

/**
 * A replaced list's records copied to the page, per block of COPY_BLOCK: the
 * words, their texts' addresses made offsets into the block's bytes (texts
 * are decoded when a record is made, as from the core).
 */
interface Copied {
  words: Float64Array[];
  bytes: Uint8Array[];
}
const COPY_BLOCK = 1024;

// The sources whose moves the core keeps.
const holding = new Set<Source>();

/** The moves of a taken list still in the core, or the columns it copied them into. */
class Source {
  private block: Float64Array | null = null;
  private blockStart = -1;
  copied: Copied | null = null;
  constructor(
    public id: number,
    readonly count: number,
  ) {}

  /**
   * Words of records start .. start+n-1 in the module's memory, valid until
   * the next call into the core; null once the core dropped them.
   */
  words(start: number, n: number): Float64Array | null {
    if (this.id <= 0) return null;
    const mod = core();
    const p = mod._vq_pipeline_moves_records(this.id, start, n);
    if (!p) throw new CoreError('the moves could not be read');
    const got = Math.min(n, this.count - start);
    return new Float64Array(mod.HEAPU8.buffer, p, got * WORDS);
  }

  /** Records start .. start+n-1 with their texts, copied out of the core; null once the core dropped them. */
  pack(start: number, n: number): { words: Float64Array; bytes: Uint8Array } | null {
    if (this.id <= 0) return null;
    const mod = core();
    const p = mod._vq_pipeline_moves_pack(this.id, start, n);
    if (!p) throw new CoreError('the moves could not be read');
    const size = mod._vq_pipeline_moves_packed_bytes();
    const buffer = copyBuffer(size);
    new Uint8Array(buffer, 0, size).set(mod.HEAPU8.subarray(p, p + size));
    const head = Math.min(n, this.count - start) * WORDS;
    return { words: new Float64Array(buffer, 0, head), bytes: new Uint8Array(buffer, head * 8, size - head * 8) };
  }

  record(i: number): Move {
    if (this.copied) {
      const b = Math.floor(i / COPY_BLOCK);
      const k = i - b * COPY_BLOCK;
      const words = this.copied.words[b];
      return moveOfRecord(words, k * WORDS, ...textsAt(this.copied.bytes[b], words, k * WORDS));
    }
    if (i < this.blockStart || i >= this.blockStart + BLOCK || !this.block) {
      this.blockStart = i - (i % BLOCK);
      this.block = this.words(this.blockStart, BLOCK)?.slice() ?? null;
      if (!this.block) throw new CoreError('the moves were let go');
    }
    const o = (i - this.blockStart) * WORDS;
    return moveOfRecord(this.block, o, ...textsAt(core().HEAPU8, this.block, o));
  }

  release(): void {
    holding.delete(this);
    if (this.id > 0) core()._vq_pipeline_moves_release(this.id);
    this.id = 0;
    this.block = null;
  }
}

// ---- storage for copies ----
// A copy in fresh buffers cost the page several times the copying itself
// (their memory is new to the process: 120 ms a replaced list of 200,000
// moves in Chromium), so the buffers of the copies of lists the page has
// dropped are kept for the next copies, up to about one such list's.
const SPARE_COPY_BYTES = 48 << 20;
// Buffers are made in steps of this, so that most blocks fit most of them.
const COPY_BUFFER_STEP = 32 << 10;
const spareBuffers: ArrayBuffer[] = [];
let spareBytes = 0;

function copyBuffer(size: number): ArrayBuffer {
  for (let i = spareBuffers.length - 1; i >= 0; i--) {
    const b = spareBuffers[i];
    if (b.byteLength < size) continue;
    spareBuffers[i] = spareBuffers[spareBuffers.length - 1];
    spareBuffers.pop();
    spareBytes -= b.byteLength;
    return b;
  }
  return new ArrayBuffer(Math.ceil(size / COPY_BUFFER_STEP) * COPY_BUFFER_STEP);
}

// Only the tests call it (they follow the copies of taken lists); kept exported for them.
/** Bytes of copy storage kept for the next copies. */
export const spareCopyStorage = (): number => spareBytes;

// The source of a list nobody reads any more: its moves go, and its copy's
// buffers are kept for the next copies (nothing else can reach them).
function dropSource(s: Source): void {
  try {
    s.release();
  } catch {
    // the module is gone with the page
  }
  const c = s.copied;
  s.copied = null;
  for (const w of c?.words ?? []) {
    const b = w.buffer as ArrayBuffer;
    if (spareBytes + b.byteLength > SPARE_COPY_BYTES) break;
    spareBuffers.push(b);
    spareBytes += b.byteLength;
  }
}

// A list the page dropped lets the core's moves go with it.
const dropped = typeof FinalizationRegistry === 'function' ? new FinalizationRegistry<Source>(dropSource) : null;
const sourceOf = new WeakMap<Move[], Source>();

// Only the tests call it (they follow the copies of taken lists); kept exported for them.
/** What the page does once `list` has been collected (for tests, with a list they read no more). */
export function listCollected(list: Move[]): void {
  const s = sourceOf.get(list);
  if (!s) return;
  dropped?.unregister(s);
  dropSource(s);
}

/**
 * A list over `source` that makes each record when it is first read. Reads
 * as a plain array (index, length, iteration, keys).
 */
function lazyList(source: Source): Move[] {
  const n = source.count;
  // Records made so far, in blocks of 64 made when first touched: a long
  // list costs no storage for the records nobody reads.
  const blocks: (Move[] | undefined)[] = new Array(Math.ceil(n / 64));
  const indexOf = (p: string | symbol): number => {
    if (typeof p !== 'string') return -1;
    const i = +p;
    return i >= 0 && i < n && (i | 0) === i && String(i) === p ? i : -1;
  };
  const block = (i: number): Move[] => (blocks[i >> 6] ??= new Array(Math.min(64, n - (i & ~63))));
  const at = (i: number) => {
    const b = block(i);
    return b[i & 63] ?? (b[i & 63] = source.record(i));
  };
  return new Proxy([] as Move[], {
    get(t, p, r) {
      const i = indexOf(p);
      if (i >= 0) return at(i);
      return p === 'length' ? n : Reflect.get(t, p, r);
    },
    set(t, p, v, r) {
      const i = indexOf(p);
      if (i < 0) return Reflect.set(t, p, v, r);
      block(i)[i & 63] = v as Move;
      return true;
    },
    has(t, p) {
      return indexOf(p) >= 0 || Reflect.has(t, p);
    },
    ownKeys(t) {
      const keys: (string | symbol)[] = new Array(n);
      for (let i = 0; i < n; i++) {
        at(i);
        keys[i] = String(i);
      }
      return keys.concat(Reflect.ownKeys(t));
    },
    getOwnPropertyDescriptor(t, p) {
      if (p === 'length') return { value: n, writable: true, enumerable: false, configurable: false };
      const i = indexOf(p);
      if (i >= 0) return { value: at(i), writable: true, enumerable: true, configurable: true };
      return Reflect.getOwnPropertyDescriptor(t, p);
    },
  });
}

// ---- copying replaced lists while the page is idle ----

interface Copy {
  list: WeakRef<Move[]>;
  source: Source;
  copied: Copied;
  next: number;
}
const copies: Copy[] = [];
let copyTimer: ReturnType<typeof setTimeout> | number | null = null;
// While a pipeline run is in progress copying waits: it would halve the run's
// pace, and the run has taken what it builds in by then.
let copiesHeld = false;

type Deadline = { timeRemaining(): number };
const idle = (run: (d?: Deadline) => void): void => {
  const w = globalThis as unknown as {
    requestIdleCallback?: (f: (d: Deadline) => void, o?: { timeout: number }) => number;
  };
  // Without idle callbacks (WebKitGTK) a slice follows a short pause: one
  // every 30 ms left a long list held for seconds, and the next edit's run
  // copies the moves it could otherwise build in that list's room.
  copyTimer = w.requestIdleCallback ? w.requestIdleCallback(run, { timeout: 1000 }) : setTimeout(run, 4);
};

function startCopy(list: Move[], source: Source): void {
  copies.push({ list: new WeakRef(list), source, copied: { words: [], bytes: [] }, next: 0 });
  if (copyTimer === null && !copiesHeld) idle(copySlice);
}

/** Holds the copying of replaced lists (a pipeline run begins) or lets it go on (the run ended). */
export function holdListCopies(on: boolean): void {
  copiesHeld = on;
  if (!on && copies.length > 0 && copyTimer === null) idle(copySlice);
}

/** Copies blocks of `c` for about `ms`; true when the list is complete. */
function copyPart(c: Copy, ms: number): boolean {
  const t0 = performance.now();
  while (c.next < c.source.count) {
    const r = c.source.pack(c.next, COPY_BLOCK);
    if (!r) return true;
    c.copied.words.push(r.words);
    c.copied.bytes.push(r.bytes);
    c.next += r.words.length / WORDS;
    if (performance.now() - t0 >= ms) break;
  }
  return c.next >= c.source.count;
}

function finishCopy(c: Copy): void {
  c.source.copied = c.copied;
  c.source.release();
}

function copySlice(deadline?: Deadline): void {
  copyTimer = null;
  if (copiesHeld) return;
  const t0 = performance.now();
  // Within the browser's idle time when it says how much is left.
  const ms = Math.max(1, Math.min(COPY_SLICE_MS, deadline ? deadline.timeRemaining() : COPY_SLICE_MS));
  while (copies.length > 0 && performance.now() - t0 < ms) {
    const c = copies[0];
    // A list already collected has let its moves go.
    if (!c.list.deref() || c.source.id <= 0) {
      copies.shift();
      continue;
    }
    try {
      if (!copyPart(c, ms - (performance.now() - t0))) break;
      finishCopy(c);
    } catch (e) {
      // The list keeps reading from the core's moves.
      console.error(e);
    }
    copies.shift();
  }
  if (copies.length > 0) idle(copySlice);
}

// Only the tests call it (they follow the copies of taken lists); kept exported for them.
/** Completes the copies of replaced lists at once, as the idle slices would (for tests). */
export function finishListCopies(): void {
  while (copies.length > 0) {
    const c = copies.shift()!;
    if (c.list.deref() && c.source.id > 0 && copyPart(c, Infinity)) finishCopy(c);
  }
}

// Only the tests call it (they follow the copies of taken lists); kept exported for them.
/** How many taken lists the core still keeps moves for (the current ones and those not yet copied). */
export const takenListsInCore = (): number => holding.size;

const current: [{ list: WeakRef<Move[]>; source: Source } | null, { list: WeakRef<Move[]>; source: Source } | null] = [null, null];

/** The final moves the pipeline now holds for `channel`, as a list read from the core. */
export function takePipelineMoves(channel: 1 | 2): Move[] {
  const mod = core();
  const id = mod._vq_pipeline_moves_take(channel);
  if (id <= 0) throw new CoreError('the moves could not be handed over');
  const source = new Source(id, mod._vq_pipeline_moves_count(id));
  const list = lazyList(source);
  holding.add(source);
  dropped?.register(list, source, source);
  sourceOf.set(list, source);
  // The list this one replaces copies what it still needs while the page is idle.
  const before = current[channel - 1];
  const old = before?.list.deref();
  if (before && old) startCopy(old, before.source);
  current[channel - 1] = { list: new WeakRef(list), source };
  return list;
}
