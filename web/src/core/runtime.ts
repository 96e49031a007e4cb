// Loads the WebAssembly core once and calls its exports by name. Every export
// takes its arguments as one JSON array and answers {"ok": value} or
// {"error": text}; an error becomes a thrown CoreError, never a trap.
import createVelquorCore from '@wasm/velquor-core.js';
import wasmUrl from '@wasm/velquor-core.wasm?url';

export interface CoreModule {
  _malloc(size: number): number;
  _free(ptr: number): void;
  _vq_call(name: number, args: number): number;
  _vq_result_free(ptr: number): void;
  UTF8ToString(ptr: number): string;
  stringToUTF8(s: string, ptr: number, max: number): void;
  lengthBytesUTF8(s: string): number;
  HEAPU8: Uint8Array;
  HEAP32: Int32Array;
  HEAPF64: Float64Array;
  [name: string]: unknown;
}

export class CoreError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'CoreError';
  }
}

let instance: CoreModule | null = null;
let loading: Promise<CoreModule> | null = null;

/** Starts the module; `wasmBinary` lets node (tests, benchmarks) pass the bytes in. */
export function initCore(wasmBinary?: ArrayBuffer | Uint8Array): Promise<CoreModule> {
  if (instance) return Promise.resolve(instance);
  if (!loading) {
    loading = (async () => {
      const bytes = wasmBinary ?? (await (await fetch(wasmUrl)).arrayBuffer());
      const mod = (await createVelquorCore({ wasmBinary: bytes })) as CoreModule;
      instance = mod;
      // A handle for the document tests, the benchmarks and for diagnosing a
      // running window: the JSON calls and the module with its typed exports.
      if (typeof window !== 'undefined') {
        (window as unknown as { __velquorCore?: unknown }).__velquorCore = { call: callCore, module: mod };
      }
      return mod;
    })();
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

export function coreReady(): boolean {
  return instance !== null;
}

export function coreModule(): CoreModule {
  if (!instance) throw new CoreError('core not loaded');
  return instance;
}

function withCString<T>(mod: CoreModule, s: string, use: (ptr: number) => T): T {
  const size = mod.lengthBytesUTF8(s) + 1;
  const ptr = mod._malloc(size);
  try {
    mod.stringToUTF8(s, ptr, size);
    return use(ptr);
  } finally {
    mod._free(ptr);
  }
}

/** Calls the export `name` with `args` (its parameters in order) and returns its value. */
export function callCore<T = unknown>(name: string, args: readonly unknown[] = []): T {
  const mod = coreModule();
  const json = JSON.stringify(args);
  const replyText = withCString(mod, name, (namePtr) =>
    withCString(mod, json, (argsPtr) => {
      const out = mod._vq_call(namePtr, argsPtr);
      try {
        return mod.UTF8ToString(out);
      } finally {
        mod._vq_result_free(out);
      }
    }),
  );
  const reply = JSON.parse(replyText) as { ok?: T; error?: string };
  if (reply.error !== undefined) throw new CoreError(reply.error);
  return reply.ok as T;
}
