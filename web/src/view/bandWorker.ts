// What a worker of the band pool does with the page's messages: it starts
// its core from the page's compiled module, holds the move lists it is handed
// under their keys, and paints the bands asked for in steps, each task a few
// milliseconds, so a call-off (the next wheel step's picture) gets in between.
import { initCore } from '../core/runtime';
import { MovesHandle } from '../core/view';
import { BandPainter, type BandPart } from './bandPainter';
import type { FromWorker, ToWorker } from './bandPool';

const TASK_MS = 8;

/** The handler of the page's messages; `post` answers it. */
export function bandWorker(post: (m: FromWorker, transfer?: Transferable[]) => void): (m: ToWorker) => void {
  const held = new Map<number, MovesHandle>();
  const painter = new BandPainter();
  const queue: Extract<ToWorker, { type: 'paint' }>[] = [];
  let running: { id: number; steps: Generator<void, BandPart[]> } | null = null;
  const tick = new MessageChannel();
  let scheduled = false;
  const schedule = () => {
    if (scheduled) return;
    scheduled = true;
    tick.port2.postMessage(null);
  };
  const run = () => {
    scheduled = false;
    const t0 = performance.now();
    while (performance.now() - t0 < TASK_MS) {
      if (!running) {
        const next = queue.shift();
        if (!next) return;
        const { req } = next;
        const channels = req.channels.map(({ moves, options }) => ({ moves: moves ? (held.get(moves) ?? null) : null, options }));
        if (channels.some((c, i) => req.channels[i].moves && !c.moves)) {
          post({ type: 'error', id: next.id, error: 'moves not held' });
          continue;
        }
        running = { id: next.id, steps: painter.paint({ ...req, channels }) };
      }
      const job = running;
      try {
        const r = job.steps.next();
        if (!r.done) continue;
        running = null;
        post({ type: 'painted', id: job.id, parts: r.value }, r.value.map((p) => p.pixels.buffer));
      } catch (e) {
        running = null;
        post({ type: 'error', id: job.id, error: String(e) });
      }
    }
    schedule();
  };
  tick.port1.onmessage = run;
  return (m) => {
    switch (m.type) {
      case 'init':
        initCore(m.wasm).then(() => post({ type: 'ready' }), (e) => post({ type: 'failed', error: String(e) }));
        break;
      case 'moves':
        held.get(m.key)?.free();
        held.delete(m.key);
        // A list that cannot be held fails the painting that names it.
        try {
          held.set(m.key, MovesHandle.fromBytes(m.bytes, m.count));
        } catch {
          /* answered by the painting */
        }
        break;
      case 'drop':
        held.get(m.key)?.free();
        held.delete(m.key);
        break;
      case 'paint':
        queue.push(m);
        schedule();
        break;
      case 'cancel': {
        const i = queue.findIndex((q) => q.id === m.id);
        if (i >= 0) queue.splice(i, 1);
        if (running?.id === m.id) {
          running.steps.return([]);
          running = null;
        }
        break;
      }
    }
  };
}
