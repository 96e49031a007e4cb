// Runs the find panel's searches and replacements in a worker with a time
// budget. The page has one thread, and it holds the user's unsaved programs:
// an expression with exponential backtracking must cost a message in the
// panel, not the window. A job that outlives its budget ends the worker; the
// next job starts a fresh one.
import { answer, type SearchReply, type SearchRequest } from './protocol';

/** How long one search or replacement may take before it is given up. */
export const SEARCH_BUDGET_MS = 2000;

export type Outcome =
  | { status: 'done'; reply: SearchReply }
  | { status: 'timeout' }
  /** A newer job of the same kind replaced it before it finished. */
  | { status: 'superseded' }
  | { status: 'failed'; error: string };

interface Job {
  id: number;
  req: SearchRequest;
  tag: string | null;
  resolve(o: Outcome): void;
}

type WorkerLike = Pick<Worker, 'postMessage' | 'terminate' | 'addEventListener'>;

function startWorker(): WorkerLike | null {
  if (typeof Worker === 'undefined') return null;
  try {
    // Written in place so the bundler builds the worker as its own file,
    // served from the page's origin (the window's policy allows workers from 'self').
    return new Worker(new URL('./search.worker.ts', import.meta.url), { type: 'module' });
  } catch (e) {
    console.warn('[find] no search worker, searching in the page:', e);
    return null;
  }
}

export class SearchRunner {
  private worker: WorkerLike | null = null;
  /** Set once a worker could not be started or loaded: the page answers itself from then on. */
  private inPage = false;
  private queue: Job[] = [];
  private running: Job | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private nextId = 1;
  private disposed = false;

  constructor(
    private readonly budgetMs = SEARCH_BUDGET_MS,
    private readonly makeWorker: () => WorkerLike | null = startWorker,
  ) {}

  /** Queues a job; a job with the same `tag` still waiting or running is dropped for it. */
  run(req: SearchRequest, tag: string | null = null): Promise<Outcome> {
    return new Promise<Outcome>((resolve) => {
      if (this.disposed) {
        resolve({ status: 'superseded' });
        return;
      }
      if (tag !== null) {
        this.queue = this.queue.filter((j) => {
          if (j.tag !== tag) return true;
          j.resolve({ status: 'superseded' });
          return false;
        });
        if (this.running?.tag === tag) this.abortRunning({ status: 'superseded' });
      }
      this.queue.push({ id: this.nextId++, req, tag, resolve });
      this.pump();
    });
  }

  dispose(): void {
    this.disposed = true;
    for (const j of this.queue) j.resolve({ status: 'superseded' });
    this.queue = [];
    if (this.running) this.abortRunning({ status: 'superseded' });
  }

  private abortRunning(outcome: Outcome): void {
    const job = this.running;
    if (!job) return;
    this.running = null;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    // The only way to stop a regular expression that is still running.
    this.worker?.terminate();
    this.worker = null;
    job.resolve(outcome);
  }

  private finish(id: number, outcome: Outcome): void {
    if (this.running?.id !== id) return;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    const job = this.running;
    this.running = null;
    job.resolve(outcome);
    this.pump();
  }

  private ensureWorker(): WorkerLike | null {
    if (this.inPage) return null;
    if (this.worker) return this.worker;
    const w = this.makeWorker();
    if (!w) {
      this.inPage = true;
      return null;
    }
    w.addEventListener('message', (e: MessageEvent<{ id: number; reply?: SearchReply; error?: string }>) => {
      if (w !== this.worker) return;
      const { id, reply, error } = e.data;
      this.finish(id, reply ? { status: 'done', reply } : { status: 'failed', error: error ?? 'search failed' });
    });
    w.addEventListener('error', (e: Event) => {
      if (w !== this.worker) return;
      // The worker's script did not load (or broke): answer in the page rather than not at all.
      console.warn('[find] search worker failed, searching in the page:', (e as ErrorEvent).message ?? e);
      e.preventDefault?.();
      w.terminate();
      this.worker = null;
      this.inPage = true;
      const job = this.running;
      if (job) {
        if (this.timer) clearTimeout(this.timer);
        this.timer = null;
        this.running = null;
        this.queue.unshift(job);
      }
      this.pump();
    });
    this.worker = w;
    return w;
  }

  private pump(): void {
    if (this.running || this.queue.length === 0 || this.disposed) return;
    const job = this.queue.shift()!;
    this.running = job;
    const w = this.ensureWorker();
    if (!w) {
      let outcome: Outcome;
      try {
        outcome = { status: 'done', reply: answer(job.req) };
      } catch (e) {
        outcome = { status: 'failed', error: e instanceof Error ? e.message : String(e) };
      }
      queueMicrotask(() => this.finish(job.id, outcome));
      return;
    }
    this.timer = setTimeout(() => {
      if (this.running?.id !== job.id) return;
      this.abortRunning({ status: 'timeout' });
      this.pump();
    }, this.budgetMs);
    w.postMessage({ id: job.id, req: job.req });
  }
}
