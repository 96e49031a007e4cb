// The page's list of a channel's final moves, read record by record from the
// moves the core holds. Taking a new list costs nothing per move: the core
// keeps the moves the list was taken from (shared with the pipeline, not
// copied) and a record is made when it is first read. A list the pipeline
// has since replaced copies what it still needs into columns of its own while
// the page is idle, then lets the core drop its moves; a list the page no
// longer holds lets them go when it is collected. What a replaced list still
// needs is what its successor does not share: after a one-line edit the
// moves before the edit and those after it (their lines shifted) read from
// the successor, and only the few between are copied, so an edit costs the
// page storage for its own moves, not for a whole list.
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
  /** The first record copied (records before it, and `via`'s after, read through `via`). */
  from: number;
}

/**
 * The records a replaced list shares with its successor `base`: the first
 * `head`, and the last `tail` with their lines `shift` lower than base's.
 */
interface Shared {
  base: Source;
  head: number;
  tail: number;
  shift: number;
}
const COPY_BLOCK = 1024;

// The sources whose moves the core keeps.
const holding = new Set<Source>();

/** The moves of a taken list still in the core, or the columns it copied them into. */
class Source {
  // The block of records last read from the core, copied into storage of its own.
  private block: Float64Array | null = null;
  private blockValid = false;
  private blockStart = -1;
  copied: Copied | null = null;
  via: Shared | null = null;
  /** Replaced lists that read records through this one (or are being compared with it). */
  dependents = 0;
  /** The page dropped this list while others still read through it. */
  dropped = false;
  constructor(
    public id: number,
    readonly count: number,
  ) {}

  /**
   * Where in the module's memory (as HEAPF64) the words of records start ..
   * start+n-1 begin, valid until the next call into the core; -1 once the
   * core dropped them. An index, not a view: reading a list's blocks makes
   * no object per block.
   */
  words(start: number, n: number): number {
    if (this.id <= 0) return -1;
    const p = core()._vq_pipeline_moves_records(this.id, start, n);
    if (!p) throw new CoreError('the moves could not be read');
    return p >>> 3;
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
    const v = this.via;
    if (v) {
      if (i < v.head) return v.base.record(i);
      if (i >= this.count - v.tail) {
        const m = v.base.record(i - this.count + v.base.count);
        m.lineNumber -= v.shift;
        return m;
      }
    }
    if (this.copied) {
      const j = i - this.copied.from;
      const b = Math.floor(j / COPY_BLOCK);
      const k = j - b * COPY_BLOCK;
      const words = this.copied.words[b];
      return moveOfRecord(words, k * WORDS, ...textsAt(this.copied.bytes[b], words, k * WORDS));
    }
    if (i < this.blockStart || i >= this.blockStart + BLOCK || !this.blockValid) {
      this.blockStart = i - (i % BLOCK);
      const w = this.words(this.blockStart, BLOCK);
      if (w < 0) throw new CoreError('the moves were let go');
      // One block's storage per list, whatever it reads, from the blocks of
      // lists that let their moves go.
      const block = (this.block ??= spareBlocks.pop() ?? new Float64Array(BLOCK * WORDS));
      copyWords(block, core().HEAPF64, w, Math.min(BLOCK, this.count - this.blockStart) * WORDS);
      this.blockValid = true;
    }
    if (!this.block) throw new CoreError('the moves were let go');
    const o = (i - this.blockStart) * WORDS;
    return moveOfRecord(this.block, o, ...textsAt(core().HEAPU8, this.block, o));
  }

  release(): void {
    holding.delete(this);
    if (this.id > 0) core()._vq_pipeline_moves_release(this.id);
    this.id = 0;
    if (this.block && spareBlocks.length < SPARE_BLOCKS) spareBlocks.push(this.block);
    this.block = null;
    this.blockValid = false;
  }
}

// The record blocks of lists that let their moves go, for the next lists:
// a list per result and one replaced list copying are read at a time, so a
// few are enough whatever the program.
const SPARE_BLOCKS = 4;
const spareBlocks: Float64Array[] = [];

/** `n` words of `from` at `at` into the start of `to`, without a view of them. */
function copyWords(to: Float64Array, from: Float64Array, at: number, n: number): void {
  for (let k = 0; k < n; k++) to[k] = from[at + k];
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
  // The few moves an edit replaced take little more than they need, in
  // sizes the next edit's few moves fit again (a digit more in a line's text
  // would otherwise miss the buffer of the edit before).
  const small = 2 ** Math.ceil(Math.log2(Math.max(1, size)));
  return new ArrayBuffer(small < COPY_BUFFER_STEP ? small : Math.ceil(size / COPY_BUFFER_STEP) * COPY_BUFFER_STEP);
}

// Only the tests call it (they follow the copies of taken lists); kept exported for them.
/** Bytes of copy storage kept for the next copies. */
export const spareCopyStorage = (): number => spareBytes;

// Bytes of the copies replaced lists hold.
let copiedBytes = 0;
/** Bytes of storage the copies of replaced lists hold (for tests). */
export const listCopyStorage = (): number => copiedBytes;

// The source of a list nobody reads any more: its moves go, and its copy's
// buffers are kept for the next copies (nothing else can reach them).
// A list others read through stays as it is until the last of them goes.
function dropSource(s: Source): void {
  if (s.dependents > 0) {
    s.dropped = true;
    return;
  }
  try {
    s.release();
  } catch {
    // the module is gone with the page
  }
  const c = s.copied;
  s.copied = null;
  for (const w of c?.words ?? []) copiedBytes -= w.buffer.byteLength;
  for (const w of c?.words ?? []) {
    const b = w.buffer as ArrayBuffer;
    if (spareBytes + b.byteLength > SPARE_COPY_BYTES) break;
    spareBuffers.push(b);
    spareBytes += b.byteLength;
  }
  const v = s.via;
  s.via = null;
  if (v) letGoOf(v.base);
}

// One reader through `base` fewer.
function letGoOf(base: Source): void {
  base.dependents--;
  if (base.dependents === 0 && base.dropped) dropSource(base);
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

/**
 * A replaced list on its way out of the core: first the records it shares
 * with its successor `base` are found (from the front, then from the back),
 * then those between are copied.
 */
interface Copy {
  list: WeakRef<Move[]>;
  source: Source;
  base: Source | null;
  phase: 'head' | 'tail' | 'copy';
  head: number;
  tail: number;
  /** How much higher the shared records' lines are in base (NaN until a record from the back matched). */
  shift: number;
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

function startCopy(list: Move[], source: Source, base: Source): void {
  base.dependents++;
  copies.push({
    list: new WeakRef(list), source, base, phase: 'head', head: 0, tail: 0, shift: NaN,
    copied: { words: [], bytes: [], from: 0 }, next: 0,
  });
  if (copyTimer === null && !copiesHeld) idle(copySlice);
}

/** Holds the copying of replaced lists (a pipeline run begins) or lets it go on (the run ended). */
export function holdListCopies(on: boolean): void {
  copiesHeld = on;
  if (!on && copies.length > 0 && copyTimer === null) idle(copySlice);
}

// The words of the replaced list's block while its successor's are read
// (the core writes both into the same place).
let scratch: Float64Array | null = null;

/**
 * Whether record words `a` at `o` read as `b`'s at `bo + o`: every number
 * the same, the texts the same bytes, and the line `c.shift` higher in b
 * when `c` is given (the first such record sets it).
 */
function sameRecord(a: Float64Array, b: Float64Array, bo: number, o: number, heap: Uint8Array, c: Copy | null): boolean {
  for (let j = 0; j < 16; j++) {
    const x = a[o + j];
    const y = b[bo + o + j];
    if (j !== 12 && x !== y && !(x !== x && y !== y)) return false;
  }
  for (let t = 16; t < 22; t += 2) {
    const n = a[o + t + 1];
    if (n !== b[bo + o + t + 1]) return false;
    const p = a[o + t];
    const q = b[bo + o + t];
    if (p === q) continue;
    for (let i = 0; i < n; i++) if (heap[p + i] !== heap[q + i]) return false;
  }
  const d = b[bo + o + 12] - a[o + 12];
  if (!c) return d === 0;
  if (Number.isNaN(c.shift)) c.shift = d;
  return d === c.shift;
}

/**
 * How many of the `n` records of the replaced list from `from` read as its
 * successor's from `baseFrom`, counted from the front (or, `back`, from the
 * last of them).
 */
function matching(c: Copy, from: number, baseFrom: number, n: number, back: boolean): number {
  const w = c.source.words(from, n);
  if (w < 0) return 0;
  const mod = core();
  copyWords((scratch ??= new Float64Array(BLOCK * WORDS)), mod.HEAPF64, w, n * WORDS);
  const v = c.base!.words(baseFrom, n);
  if (v < 0) return 0;
  const words = mod.HEAPF64;
  const heap = mod.HEAPU8;
  let k = 0;
  while (k < n && sameRecord(scratch, words, v, (back ? n - 1 - k : k) * WORDS, heap, back ? c : null)) k++;
  return k;
}

/** Works on `c` for about `ms`; true when the list is complete. */
function copyPart(c: Copy, ms: number): boolean {
  const t0 = performance.now();
  const s = c.source;
  const shared = c.base ? Math.min(s.count, c.base.count) : 0;
  while (c.phase === 'head') {
    const n = Math.min(BLOCK, shared - c.head);
    const k = n > 0 ? matching(c, c.head, c.head, n, false) : 0;
    c.head += k;
    if (k < n || n <= 0) c.phase = 'tail';
    if (performance.now() - t0 >= ms) return false;
  }
  while (c.phase === 'tail') {
    const n = Math.min(BLOCK, shared - c.head - c.tail);
    const k = n > 0 ? matching(c, s.count - c.tail - n, c.base!.count - c.tail - n, n, true) : 0;
    c.tail += k;
    if (k < n || n <= 0) {
      c.phase = 'copy';
      c.next = c.copied.from = c.head;
    }
    if (performance.now() - t0 >= ms) return false;
  }
  const end = s.count - c.tail;
  while (c.next < end) {
    const r = s.pack(c.next, Math.min(COPY_BLOCK, end - c.next));
    if (!r) return true;
    c.copied.words.push(r.words);
    c.copied.bytes.push(r.bytes);
    copiedBytes += r.words.buffer.byteLength;
    c.next += r.words.length / WORDS;
    if (performance.now() - t0 >= ms) break;
  }
  return c.next >= end;
}

function finishCopy(c: Copy): void {
  const s = c.source;
  if (c.base && (c.head > 0 || c.tail > 0)) {
    s.via = { base: c.base, head: c.head, tail: c.tail, shift: c.tail > 0 ? c.shift : 0 };
  } else if (c.base) {
    letGoOf(c.base);
  }
  c.base = null;
  s.copied = c.copied;
  s.release();
}

// A copy given up: the list reads from the core's moves while it has them.
function abandonCopy(c: Copy): void {
  for (const w of c.copied.words) copiedBytes -= w.buffer.byteLength;
  c.copied.words = [];
  c.copied.bytes = [];
  const base = c.base;
  c.base = null;
  if (base) letGoOf(base);
}

// A list already collected has let its moves go, unless others read through it.
const wanted = (c: Copy): boolean => c.source.id > 0 && (c.list.deref() !== undefined || c.source.dependents > 0);

function copySlice(deadline?: Deadline): void {
  copyTimer = null;
  if (copiesHeld) return;
  const t0 = performance.now();
  // Within the browser's idle time when it says how much is left.
  const ms = Math.max(1, Math.min(COPY_SLICE_MS, deadline ? deadline.timeRemaining() : COPY_SLICE_MS));
  while (copies.length > 0 && performance.now() - t0 < ms) {
    const c = copies[0];
    if (!wanted(c)) {
      abandonCopy(copies.shift()!);
      continue;
    }
    try {
      if (!copyPart(c, ms - (performance.now() - t0))) break;
      finishCopy(c);
    } catch (e) {
      // The list keeps reading from the core's moves.
      console.error(e);
      abandonCopy(c);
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
    if (wanted(c) && copyPart(c, Infinity)) finishCopy(c);
    else abandonCopy(c);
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
  // The list this one replaces copies what it still needs while the page is
  // idle. One replaced before it and still waiting (no idle time came
  // between two results, as while typing) completes first: each waiting
  // list keeps a whole list's moves in the module, whose memory never shrinks.
  finishListCopies();
  const before = current[channel - 1];
  const old = before?.list.deref();
  if (before && old) startCopy(old, before.source, source);
  current[channel - 1] = { list: new WeakRef(list), source };
  return list;
}
