// The find panel's worker: regular expressions run here, so one that takes
// exponential time stops only this thread, which the page ends after its
// time budget.
import { answer, type SearchRequest } from './protocol';

const scope = self as unknown as { onmessage: ((e: MessageEvent) => void) | null; postMessage(m: unknown): void };

scope.onmessage = (e: MessageEvent<{ id: number; req: SearchRequest }>) => {
  const { id, req } = e.data;
  try {
    scope.postMessage({ id, reply: answer(req) });
  } catch (err) {
    scope.postMessage({ id, error: err instanceof Error ? err.message : String(err) });
  }
};
