// What a worker of the band pool does with the page's messages: it starts
// its core from the page's compiled module, holds the move lists it is handed
// under their keys, and paints the bands asked for in steps, each task a few
// milliseconds, so a call-off (the next wheel step's picture) gets in between.
import { initCore } from '../core/runtime';
import { MINIMAP_H, MINIMAP_W, MovesHandle, RasterHandle } from '../core/view';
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
      case 'splice': {
        const base = held.get(m.from);
        held.get(m.key)?.free();
        held.delete(m.key);
        // A list it could not follow is answered as not held by the minimap that names it.
        try {
          if (base) held.set(m.key, MovesHandle.spliced(base, m.change, m.bytes));
        } catch {
          /* answered by the minimap */
        }
        break;
      }
      case 'minimap': {
        const moves = held.get(m.moves);
        // The count checks that the list is the page's: a list it lacks or
        // holds of another length is not painted from.
        if (!moves || moves.count !== m.count) {
          post({ type: 'sums', id: m.id, bytes: null });
          break;
        }
        const raster = new RasterHandle(MINIMAP_W, MINIMAP_H);
        try {
          // Only the sums go back: the page colours the styles.
          raster.add(moves, m.options, 1, () => '#000000');
          const bytes = raster.sums();
          post({ type: 'sums', id: m.id, bytes }, [bytes]);
        } catch (e) {
          post({ type: 'error', id: m.id, error: String(e) });
        } finally {
          raster.free();
        }
        break;
      }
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
