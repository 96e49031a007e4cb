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
let compiledModule: WebAssembly.Module | null = null;

/**
 * Starts the module; `wasm` lets node (tests, benchmarks) pass the bytes in,
 * and a worker the page's module compiled already.
 */
export function initCore(wasm?: ArrayBuffer | Uint8Array | WebAssembly.Module): Promise<CoreModule> {
  if (instance) return Promise.resolve(instance);
  if (!loading) {
    loading = (async () => {
      const source = wasm ?? (await (await fetch(wasmUrl)).arrayBuffer());
      const compiled = source instanceof WebAssembly.Module ? source : await WebAssembly.compile(source as BufferSource);
      let failed!: (e: unknown) => void;
      const failure = new Promise<never>((_, reject) => {
        failed = reject;
      });
      const mod = (await Promise.race([
        createVelquorCore({
          instantiateWasm: (imports: WebAssembly.Imports, receive: (i: WebAssembly.Instance, m: WebAssembly.Module) => void) => {
            WebAssembly.instantiate(compiled, imports).then((i) => receive(i, compiled), failed);
            return {};
          },
        }),
        failure,
      ])) as CoreModule;
      instance = mod;
      compiledModule = compiled;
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

/**
 * The compiled module, once it is loaded, for starting it again in a worker
 * (which then compiles nothing, and needs no fetch nor the page's address).
 */
export function coreCompiled(): WebAssembly.Module | null {
  return compiledModule;
}

export function coreReady(): boolean {
  return instance !== null;
}

export function coreModule(): CoreModule {
  if (!instance) throw new CoreError('core not loaded');
  return instance;
}

const encoder = new TextEncoder();

/**
 * `text` as UTF-8 in the module's heap, NUL-terminated, for `use(ptr, bytes)`
 * (`bytes` without the NUL), freed afterwards. Sized without a counting pass
 * over the text: one byte per UTF-16 unit first, which holds any ASCII text;
 * a text that does not fit moves once into room for three bytes per unit
 * left, the most a unit takes. (Lone surrogates become U+FFFD, three bytes.)
 */
export function withUtf8<T>(mod: CoreModule, text: string, use: (ptr: number, bytes: number) => T): T {
  let cap = text.length + 1;
  let ptr = mod._malloc(cap);
  if (!ptr) throw new CoreError('out of memory');
  try {
    let { read = 0, written = 0 } = encoder.encodeInto(text, mod.HEAPU8.subarray(ptr, ptr + cap - 1));
    while (read < text.length) {
      const more = written + (text.length - read) * 3 + 1;
      const next = mod._malloc(more);
      if (!next) throw new CoreError('out of memory');
      mod.HEAPU8.copyWithin(next, ptr, ptr + written);
      mod._free(ptr);
      ptr = next;
      cap = more;
      const r = encoder.encodeInto(text.substring(read), mod.HEAPU8.subarray(ptr + written, ptr + cap - 1));
      read += r.read ?? 0;
      written += r.written ?? 0;
    }
    mod.HEAPU8[ptr + written] = 0;
    return use(ptr, written);
  } finally {
    mod._free(ptr);
  }
}

// JSON.stringify escapes lone surrogates and control characters, so the JSON
// texts and the export names encode to the same bytes on every road.
const withCString = <T>(mod: CoreModule, s: string, use: (ptr: number) => T): T => withUtf8(mod, s, (ptr) => use(ptr));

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
