// The band pool's worker (see bandWorker).
import { bandWorker } from './bandWorker';
import type { ToWorker } from './bandPool';

const scope = self as unknown as DedicatedWorkerGlobalScope;
const handle = bandWorker((m, transfer = []) => scope.postMessage(m, transfer));
scope.onmessage = (e: MessageEvent<ToWorker>) => handle(e.data);
