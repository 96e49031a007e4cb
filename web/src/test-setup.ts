// Every unit test starts with the wasm core loaded from the build folder.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { initCore } from './core';

const wasmPath = resolve(import.meta.dirname, '../../build/wasm/velquor-core.wasm');
await initCore(readFileSync(wasmPath));
