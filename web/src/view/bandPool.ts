// A few workers that paint bands of a whole new picture of the path layer at
// once, each with its own instance of the core: rasterising a long program's
// paths took the page's one thread half a second and more. Each worker is
// handed a move list's bytes once, when it is first painted, and keeps the
// last few lists. Where workers or the core in them cannot start, there is
// no pool and the layer paints on the page's thread as before.
// The workers hold a core and move lists of their own each (about 50 MB a
// worker for a long program), wanted for whole new pictures and for the
// minimap of an edit that moved the part's box (they follow each edit's
// changed moves to hold the page's list): when the view has wanted neither
// for a while they are ended, which gives their memory back at once, and the
// next whole picture starts them again. A whole picture waits for workers
// starting (the old picture stays shown meanwhile); a minimap does not.
import { coreCompiled } from '../core/runtime';
import type { MoveChange, MovesHandle, PixelBox, StrokeOptions } from '../core/view';
import type { PaintStep } from './paintJob';
import { boxAround, rowBand, within, type BandPart, type BandRequest } from './bandPainter';

/** What the page tells a worker. */
export type ToWorker =
  | { type: 'init'; wasm: WebAssembly.Module }
  | { type: 'moves'; key: number; bytes: ArrayBuffer; count: number }
  | { type: 'drop'; key: number }
  | { type: 'paint'; id: number; req: BandRequest<number> }
  | { type: 'cancel'; id: number }
  // The list `from` with an edit's change applied, held under `key`: the changed moves' bytes alone.
  | { type: 'splice'; from: number; key: number; change: MoveChange; bytes: ArrayBuffer }
  // Every style's sums of a minimap raster of list `moves` (of `count` moves) painted with `options`.
  | { type: 'minimap'; id: number; moves: number; count: number; options: StrokeOptions };

/** What a worker answers. */
export type FromWorker =
  | { type: 'ready' }
  | { type: 'failed'; error: string }
  | { type: 'painted'; id: number; parts: BandPart[] }
  | { type: 'error'; id: number; error: string }
  // Null when the worker does not hold that list as the page does.
  | { type: 'sums'; id: number; bytes: ArrayBuffer | null };

/** Parts of a picture in progress on the workers. */
export interface BandJob {
  /** The parts' pixels; rejected when a worker failed (the pool is then broken for good). */
  done: Promise<BandPart[]>;
  /** Calls it off: `done` never settles then. */
  cancel(): void;
}

/** Minimap sums in progress on the workers, a range a worker, in the ranges' order. */
export interface SumsJob {
  /** Each range's sums, or null where a worker did not hold the list; rejected when a worker failed. */
  done: Promise<(ArrayBuffer | null)[]>;
  cancel(): void;
}

export interface BandPool {
  /**
   * Hands the move lists to the workers that lack them, in steps (a long
   * list's copies take a while); `paint` hands over what is still missing at once.
   */
  handOver(lists: (MovesHandle | null)[]): Generator<PaintStep, void>;
  /**
   * Paints the rects of `req` in bands, one a worker; null while the workers are not ready (starting,
   * or starting again after a while without pictures), or once one failed.
   */
  paint(req: BandRequest<MovesHandle | null>): BandJob | null;
  /**
   * Has the workers that hold `before` hold `after` too, `change` (between
   * the two) applied to their copy: an edit's new list without its copy.
   */
  follow(before: MovesHandle, after: MovesHandle, change: MoveChange): void;
  /** How many workers hold `moves` and are ready for minimap ranges. */
  holding(moves: MovesHandle): number;
  /**
   * The sums of a minimap raster of `moves` painted with `options` for each
   * of `ranges`, one a worker holding the list; null when fewer hold it.
   */
  minimapSums(moves: MovesHandle, options: StrokeOptions, ranges: { begin: number; end: number }[]): SumsJob | null;
}

// Move lists a worker keeps: both channels of the shown picture and of the one before.
const KEPT_LISTS = 4;

// How long the workers stay without a whole picture or a minimap to paint.
// Zooming and panning ask for one every few hundred milliseconds and a look
// at the picture between two of them takes seconds; half a minute without
// any is typing or reading, where only an edit's few moves are painted (on
// the page's thread), unless edits move the part's box. Starting again costs
// the next whole picture of a long program about a sixth of a second (the
// cores started, the lists copied).
export const IDLE_RELEASE_MS = 30000;

// How long a whole picture waits for the workers starting at most; it is
// painted on the page's thread after that.
const WAKE_WAIT_MS = 1000;

interface Member {
  worker: Worker;
  ready: boolean;
  // Keys of the lists it holds, the last used last.
  lists: number[];
}

export class WorkerBandPool implements BandPool {
  private members: Member[] = [];
  private broken = false;
  private nextId = 1;
  private pending = new Map<number, { resolve: (p: BandPart[]) => void; reject: (e: unknown) => void }>();
  private pendingSums = new Map<number, { resolve: (b: ArrayBuffer | null) => void; reject: (e: unknown) => void }>();
  private keys = new WeakMap<MovesHandle, number>();
  private nextKey = 1;
  private idle: ReturnType<typeof setTimeout> | undefined;
  // While the workers start their cores: settles once they are ready or failed.
  private waking: { started: Promise<void>; done: () => void } | null = null;

  /** `idleMs`: how long the workers stay without a whole picture to paint. */
  constructor(
    private count: number, private wasm: WebAssembly.Module, private make: () => Worker, private idleMs = IDLE_RELEASE_MS,
  ) {
    this.start();
  }

  private start() {
    let done = () => {};
    const started = new Promise<void>((r) => (done = r));
    this.waking = { started, done };
    try {
      for (let i = 0; i < this.count; i++) {
        const worker = this.make();
        const member: Member = { worker, ready: false, lists: [] };
        worker.onmessage = (e: MessageEvent<FromWorker>) => this.answer(member, e.data);
        worker.onerror = (e) => this.fail(e.message || 'worker failed');
        worker.onmessageerror = () => this.fail('worker message failed');
        this.members.push(member);
        // The compiled module itself: its code is shared, optimised as the page runs it.
        worker.postMessage({ type: 'init', wasm: this.wasm } satisfies ToWorker);
      }
    } catch (e) {
      this.fail(e);
    }
    this.busy();
  }

  // Whole-picture work: the workers are started again if they were ended,
  // and stay another while.
  private busy() {
    if (this.broken) return;
    if (this.members.length === 0) return this.start();
    clearTimeout(this.idle);
    this.idle = setTimeout(() => this.release(), this.idleMs);
  }

  // The workers ended (their lists with them), unless a painting is still
  // theirs: they stay until a while after it then.
  private release() {
    if (this.broken) return;
    if (this.pending.size > 0 || this.pendingSums.size > 0) return this.busy();
    for (const m of this.members) {
      // Nothing it still sends is read: a new worker takes its place.
      m.worker.onmessage = m.worker.onerror = m.worker.onmessageerror = null;
      m.worker.terminate();
    }
    this.members = [];
    this.woken();
  }

  /** Whether every worker has started its core. */
  get ready(): boolean {
    return !this.broken && this.members.length > 0 && this.members.every((m) => m.ready);
  }

  private answer(member: Member, m: FromWorker) {
    if (m.type === 'ready') {
      member.ready = true;
      if (this.ready) this.woken();
    } else if (m.type === 'failed') this.fail(m.error);
    else if (m.type === 'sums') {
      const p = this.pendingSums.get(m.id);
      this.pendingSums.delete(m.id);
      p?.resolve(m.bytes);
    } else {
      const p = this.pending.get(m.id);
      this.pending.delete(m.id);
      if (m.type === 'painted') p?.resolve(m.parts);
      else {
        p?.reject(new Error(m.error));
        this.fail(m.error);
      }
    }
  }

  // The pool is no more: what it was painting is painted on the page.
  private fail(e: unknown) {
    if (!this.broken) console.error('the view paints on one thread:', e);
    this.broken = true;
    clearTimeout(this.idle);
    this.woken();
    for (const m of this.members) m.worker.terminate();
    this.members = [];
    const pending = [...this.pending.values(), ...this.pendingSums.values()];
    this.pending.clear();
    this.pendingSums.clear();
    for (const p of pending) p.reject(e);
  }

  private woken() {
    this.waking?.done();
    this.waking = null;
  }

  // The key of `moves` in the workers, its bytes sent to each that lacks them.
  private send(moves: MovesHandle): number {
    for (const _ of this.sendSteps(moves));
    return this.keys.get(moves)!;
  }

  // The same, a step after each worker handed its copy; the step ends its
  // slice (a long list's copy takes 10-20 ms in WebKit: two in a slice
  // made a long task).
  private *sendSteps(moves: MovesHandle): Generator<PaintStep, void> {
    let key = this.keys.get(moves);
    if (key === undefined) this.keys.set(moves, (key = this.nextKey++));
    for (const m of this.members) {
      const at = m.lists.indexOf(key);
      if (at >= 0) {
        m.lists.splice(at, 1);
        m.lists.push(key);
        continue;
      }
      // A copy of its own, handed over: a copy made by the message would be one more.
      const bytes = moves.bytes();
      m.worker.postMessage({ type: 'moves', key, bytes, count: moves.count } satisfies ToWorker, [bytes]);
      m.lists.push(key);
      // A painting in progress that names the list was handed over before this.
      while (m.lists.length > KEPT_LISTS) m.worker.postMessage({ type: 'drop', key: m.lists.shift()! } satisfies ToWorker);
      yield Promise.resolve();
    }
  }

  *handOver(lists: (MovesHandle | null)[]): Generator<PaintStep, void> {
    this.busy();
    // Workers starting take a few tens of milliseconds; painting on the
    // page's thread instead takes far longer, and the page's core grows for
    // good to compose the picture (by 100 MB for a long program's first).
    if (this.waking) {
      const waking = this.waking;
      let timer: ReturnType<typeof setTimeout> | undefined;
      yield Promise.race([waking.started, new Promise<void>((r) => (timer = setTimeout(r, WAKE_WAIT_MS)))]).finally(() => {
        clearTimeout(timer);
        // Pictures after a wait that ran out are painted here until the workers are ready.
        if (this.waking === waking) this.waking = null;
      });
    }
    if (!this.ready) return;
    for (const moves of lists) if (moves) yield* this.sendSteps(moves);
  }

  paint(req: BandRequest<MovesHandle | null>): BandJob | null {
    this.busy();
    if (!this.ready) return null;
    const channels = req.channels.map(({ moves, options }) => ({ moves: moves ? this.send(moves) : 0, options }));
    const n = this.members.length;
    const ids: [Member, number][] = [];
    // A band of rows of the box around the rects a worker: its moves taken once.
    const around = req.rects.length > 0 ? req.rects.reduce(boxAround) : null;
    const done = Promise.all(this.members.map((member, i) => {
      const clip = around && rowBand(around, i, n);
      const rects = clip ? req.rects.map((r) => within(r, clip)).filter((r): r is PixelBox => r !== null) : [];
      if (!clip || rects.length === 0) return Promise.resolve([]);
      const id = this.nextId++;
      ids.push([member, id]);
      return new Promise<BandPart[]>((resolve, reject) => {
        this.pending.set(id, { resolve, reject });
        member.worker.postMessage({ type: 'paint', id, req: { ...req, channels, rects, clip } } satisfies ToWorker);
      });
    })).then((parts) => parts.flat());
    return {
      done,
      cancel: () => {
        for (const [member, id] of ids) {
          if (!this.pending.delete(id)) continue;
          member.worker.postMessage({ type: 'cancel', id } satisfies ToWorker);
        }
      },
    };
  }

  follow(before: MovesHandle, after: MovesHandle, change: MoveChange) {
    const from = this.keys.get(before);
    if (from === undefined || !this.ready) return;
    let key = this.keys.get(after);
    let bytes: ArrayBuffer | null = null;
    for (const m of this.members) {
      if (!m.lists.includes(from)) continue;
      if (key === undefined) this.keys.set(after, (key = this.nextKey++));
      if (m.lists.includes(key)) continue;
      bytes ??= after.bytesOf(change.begin, change.newEnd);
      // Each worker its own copy of the few changed moves.
      const copy = bytes.slice(0);
      m.worker.postMessage({ type: 'splice', from, key, change, bytes: copy } satisfies ToWorker, [copy]);
      // The edited list takes the place of the one it was made from: the
      // worker holds no more lists than before, and K2's stays while typing
      // in K1. A painting of the old list was called off with the edit.
      m.lists.splice(m.lists.indexOf(from), 1, key);
      m.worker.postMessage({ type: 'drop', key: from } satisfies ToWorker);
    }
  }

  holding(moves: MovesHandle): number {
    const key = this.keys.get(moves);
    if (key === undefined || !this.ready) return 0;
    return this.members.filter((m) => m.lists.includes(key)).length;
  }

  minimapSums(moves: MovesHandle, options: StrokeOptions, ranges: { begin: number; end: number }[]): SumsJob | null {
    const key = this.keys.get(moves);
    if (key === undefined || !this.ready) return null;
    const members = this.members.filter((m) => m.lists.includes(key));
    if (members.length < ranges.length) return null;
    // A minimap of an edit that moved the part's box is use too: typing on
    // keeps the workers while such edits come.
    this.busy();
    const ids: [Member, number][] = [];
    const done = Promise.all(ranges.map((r, i) => {
      const member = members[i];
      const id = this.nextId++;
      ids.push([member, id]);
      // The list's last use, so the next one it is handed does not drop it.
      member.lists.splice(member.lists.indexOf(key), 1);
      member.lists.push(key);
      return new Promise<ArrayBuffer | null>((resolve, reject) => {
        this.pendingSums.set(id, { resolve, reject });
        member.worker.postMessage({
          type: 'minimap', id, moves: key, count: moves.count, options: { ...options, begin: r.begin, end: r.end },
        } satisfies ToWorker);
      });
    }));
    return {
      done,
      cancel: () => {
        // The worker paints a range in one task: its answer is not read.
        for (const [, id] of ids) this.pendingSums.delete(id);
      },
    };
  }
}

let shared: WorkerBandPool | null | undefined;

/**
 * The page's pool, started on the first call once the core is loaded
 * (null where the page has no workers, or one thread only).
 */
export function sharedBandPool(): BandPool | null {
  if (shared !== undefined) return shared;
  const wasm = coreCompiled();
  const threads = typeof navigator !== 'undefined' ? (navigator.hardwareConcurrency ?? 1) : 1;
  if (!wasm || typeof Worker !== 'function' || threads < 2) return null;
  shared = new WorkerBandPool(Math.min(4, threads - 1), wasm, () =>
    new Worker(new URL('./pathWorker.ts', import.meta.url), { type: 'module', name: 'path-bands' }));
  return shared;
}
