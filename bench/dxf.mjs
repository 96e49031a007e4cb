// The DXF import road in the wasm core on a generated 100,000-entity AC1015
// drawing (written by bench_dxf --write): from the text in the page to the
// entity columns in the page. Figures are ratios to a plain node pass over the
// same text (lines split, group codes read) and to ezdxf reading the file
// (Debian's python3-ezdxf, when installed), timed in the same run.
//   node bench/dxf.mjs bench_dxf [wasm-module]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const benchDxf = process.argv[2];
const wasmJs = resolve(process.argv[3] ?? resolve(here, '../build/wasm/velquor-core.js'));
const { default: create } = await import(wasmJs);
const mod = await create({ wasmBinary: readFileSync(wasmJs.replace(/\.js$/, '.wasm')) });

const file = join(mkdtempSync(join(tmpdir(), 'vq-dxf-bench-')), 'generated.dxf');
execFileSync(benchDxf, ['--write', file]);
const text = readFileSync(file, 'utf8');
const encoder = new TextEncoder();

function importToColumns() {
  const cap = mod.lengthBytesUTF8(text) + 1;
  const ptr = mod._malloc(cap);
  const { written } = encoder.encodeInto(text, mod.HEAPU8.subarray(ptr, ptr + cap));
  const handle = mod._vq_dxf_import(ptr, written, 0, 0);
  mod._free(ptr);
  const hp = mod._vq_dxf_columns(handle);
  const buf = mod.HEAPU8.buffer;
  const h = new Int32Array(buf, hp, 6).slice();
  const n = h[0];
  const cols = [new Uint8Array(buf, h[1], n).slice(), new Int32Array(buf, h[2], n).slice(), new Float64Array(buf, h[3], n * 5).slice()];
  JSON.parse(new TextDecoder().decode(new Uint8Array(buf, h[4], h[5])));
  mod._vq_dxf_free(handle);
  return { n, cols };
}

function nodeSplit() {
  const lines = text.split('\n');
  let codes = 0;
  for (let i = 0; i + 1 < lines.length; i += 2) codes += parseInt(lines[i], 10) | 0;
  return codes;
}

const best = (fn, rounds = 5) => {
  let ms = Infinity;
  for (let r = 0; r < rounds; r++) {
    const t0 = performance.now();
    fn();
    ms = Math.min(ms, performance.now() - t0);
  }
  return ms;
};

const { n } = importToColumns();
const wasmMs = best(importToColumns);
const splitMs = best(nodeSplit);
let ezdxfMs = null;
try {
  const out = execFileSync('/usr/bin/python3', ['-c', `
import time, ezdxf
best = 1e9
for _ in range(2):
    t = time.perf_counter(); ezdxf.readfile(${JSON.stringify(file)}); best = min(best, time.perf_counter() - t)
print(best * 1000)`], { encoding: 'utf8' });
  ezdxfMs = Number(out.trim());
} catch {
  ezdxfMs = null;
}
console.log(`\nDXF import, text to columns in the page (${n} entities, ${(text.length / 1048576).toFixed(1)} MB)`);
console.log(`  wasm reader      ${wasmMs.toFixed(1)} ms  ${(n / wasmMs / 1000).toFixed(2)} M entities/s`);
console.log(`  node line split  ${splitMs.toFixed(1)} ms  wasm/node ${(wasmMs / splitMs).toFixed(2)}`);
if (ezdxfMs !== null) console.log(`  ezdxf readfile   ${ezdxfMs.toFixed(1)} ms  ezdxf/wasm ${(ezdxfMs / wasmMs).toFixed(1)}`);
