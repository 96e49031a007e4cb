// The band pool's worker (see bandWorker).
import { bandWorker } from './bandWorker';
import type { FromWorker, ToWorker } from './bandPool';

const scope = self as unknown as DedicatedWorkerGlobalScope;
const handle = bandWorker((m, transfer = []) => scope.postMessage(m, transfer));
scope.onmessage = (e: MessageEvent<ToWorker>) => handle(e.data);
// A message it cannot read (the module, in an engine that cannot pass one on): the pool is no more.
scope.onmessageerror = () => scope.postMessage({ type: 'failed', error: 'a message could not be read' } satisfies FromWorker);
