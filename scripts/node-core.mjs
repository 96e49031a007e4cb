// Loads the wasm core in plain node (the bytes passed in, as Node 20 needs)
// for the checks and benchmarks that run outside the documents.
import fs from 'node:fs';
import { pathToFileURL } from 'node:url';

/** The module and a `call(name, args)` of its JSON exports (throws on an error reply). */
export async function loadCore(modulePath) {
  const { default: createVelquorCore } = await import(pathToFileURL(modulePath).href);
  const core = await createVelquorCore({ wasmBinary: fs.readFileSync(modulePath.replace(/\.js$/, '.wasm')) });
  const alloc = (text) => {
    const size = core.lengthBytesUTF8(text) + 1;
    const ptr = core._malloc(size);
    core.stringToUTF8(text, ptr, size);
    return ptr;
  };
  const call = (name, args) => {
    const namePtr = alloc(name);
    const argsPtr = alloc(JSON.stringify(args));
    const resultPtr = core._vq_call(namePtr, argsPtr);
    core._free(namePtr);
    core._free(argsPtr);
    const reply = JSON.parse(core.UTF8ToString(resultPtr));
    core._vq_result_free(resultPtr);
    if ('error' in reply) throw new Error(`${name}: ${reply.error}`);
    return reply.ok;
  };
  // Hands a channel's program to the pipeline the module holds.
  const setPipelineText = (channel, text) => {
    const bytes = new TextEncoder().encode(text);
    const ptr = core._malloc(bytes.length + 1);
    core.HEAPU8.set(bytes, ptr);
    core._vq_pipeline_set_text(channel, ptr, bytes.length);
    core._free(ptr);
  };
  return { core, call, setPipelineText };
}
