// The DXF import road in the wasm core on a generated 100,000-entity AC1015
// drawing (written by bench_dxf --write): from the text in the page to the
// entity columns in the page. Timed in one process, in interleaved rounds,
// against the npm reader dxf-parser (bench/package.json), a plain node pass
// over the same text (lines split, group codes read), ezdxf (Debian's
// python3-ezdxf, when installed), and, when a second module is given, the
// road of an earlier build (its module, and the page's road as it was then:
// the text sized with a counting pass before it was encoded), with its
// module on today's road too and its columns compared byte for byte; and a chosen
// file's road into the module, its bytes decoded and encoded back or as they are.
//   node bench/dxf.mjs bench_dxf [wasm-module] [earlier-wasm-module]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const benchDxf = process.argv[2];
const wasmJs = resolve(process.argv[3] ?? resolve(here, '../build/wasm/velquor-core.js'));
const beforeJs = process.argv[4] ? resolve(process.argv[4]) : null;
const load = async (js) => {
  const { default: create } = await import(`${js}?${Math.random()}`);
  return create({ wasmBinary: readFileSync(js.replace(/\.js$/, '.wasm')) });
};
const mod = await load(wasmJs);
const before = beforeJs ? await load(beforeJs) : null;
let DxfParser = null;
try {
  DxfParser = createRequire(join(here, 'package.json'))('dxf-parser');
} catch {
  console.log('dxf-parser not installed (npm ci in bench/)');
}

const file = join(mkdtempSync(join(tmpdir(), 'vq-dxf-bench-')), 'generated.dxf');
execFileSync(benchDxf, ['--write', file]);
const text = readFileSync(file, 'utf8');
const encoder = new TextEncoder();
const decoder = new TextDecoder();

// The page's sizing (web/src/core/runtime.ts withUtf8): one byte per UTF-16
// unit first, moved once into room for three per unit left when short.
function placeText(m) {
  let cap = text.length + 1;
  let ptr = m._malloc(cap);
  let { read, written } = encoder.encodeInto(text, m.HEAPU8.subarray(ptr, ptr + cap - 1));
  while (read < text.length) {
    const more = written + (text.length - read) * 3 + 1;
    const next = m._malloc(more);
    m.HEAPU8.copyWithin(next, ptr, ptr + written);
    m._free(ptr);
    ptr = next;
    cap = more;
    const r = encoder.encodeInto(text.substring(read), m.HEAPU8.subarray(ptr + written, ptr + cap - 1));
    read += r.read;
    written += r.written;
  }
  return { ptr, written };
}

// The page's sizing before: Emscripten's counting pass, then the encoder.
function placeTextCounted(m) {
  const cap = m.lengthBytesUTF8(text) + 1;
  const ptr = m._malloc(cap);
  const { written } = encoder.encodeInto(text, m.HEAPU8.subarray(ptr, ptr + cap));
  return { ptr, written };
}

function importToColumns(m, place) {
  const { ptr, written } = place(m);
  const handle = m._vq_dxf_import(ptr, written, 0, 0);
  m._free(ptr);
  const hp = m._vq_dxf_columns(handle);
  const buf = m.HEAPU8.buffer;
  const h = new Int32Array(buf, hp, 6).slice();
  const n = h[0];
  const info = new Uint8Array(buf, h[4], h[5]).slice();
  const cols = [new Uint8Array(buf, h[1], n).slice(), new Int32Array(buf, h[2], n).slice(), new Float64Array(buf, h[3], n * 5).slice(), info];
  JSON.parse(decoder.decode(info));
  m._vq_dxf_free(handle);
  return { n, cols };
}
// Every column's bytes, the layer record's included.
const sameColumns = (a, b) =>
  a.cols.every((c, i) => Buffer.from(c.buffer, c.byteOffset, c.byteLength).equals(Buffer.from(b.cols[i].buffer, b.cols[i].byteOffset, b.cols[i].byteLength)));

// The page's road from a chosen file: its bytes decoded into a string and
// that encoded into the module (as it was), or the bytes put into the module
// as they are (as it is).
const bytes = readFileSync(file);
function fileToColumns(m, fromBytes) {
  const columns = (handle) => {
    const hp = m._vq_dxf_columns(handle);
    const h = new Int32Array(m.HEAPU8.buffer, hp, 6).slice();
    const count = h[0];
    new Float64Array(m.HEAPU8.buffer, h[3], count * 5).slice();
    m._vq_dxf_free(handle);
    return count;
  };
  if (!fromBytes) {
    const t = decoder.decode(bytes);
    // (Well-formed UTF-8 encodes back to as many bytes.)
    const ptr = m._malloc(bytes.length + 1);
    const { written } = encoder.encodeInto(t, m.HEAPU8.subarray(ptr, ptr + bytes.length));
    const handle = m._vq_dxf_import(ptr, written, 0, 0);
    m._free(ptr);
    return columns(handle);
  }
  const ptr = m._malloc(bytes.length + 1);
  m.HEAPU8.set(bytes, ptr);
  const handle = m._vq_dxf_import_file(ptr, bytes.length, 0, 0);
  m._free(ptr);
  return columns(handle);
}
const fileRoads = mod._vq_dxf_import_file !== undefined;

function nodeSplit() {
  const lines = text.split('\n');
  let codes = 0;
  for (let i = 0; i + 1 < lines.length; i += 2) codes += parseInt(lines[i], 10) | 0;
  return codes;
}

let sink = 0;
const contenders = [
  ['wasm reader', () => importToColumns(mod, placeText).n],
  ...(before
    ? [
        ['wasm reader, earlier build', () => importToColumns(before, placeTextCounted).n],
        ['earlier module, this road', () => importToColumns(before, placeText).n],
      ]
    : []),
  ...(DxfParser ? [['dxf-parser', () => new DxfParser().parseSync(text).entities.length]] : []),
  ['node line split', nodeSplit],
  ...(fileRoads ? [['file text road', () => fileToColumns(mod, false)], ['file bytes road', () => fileToColumns(mod, true)]] : []),
];
const now = importToColumns(mod, placeText);
const n = now.n;
if (before && importToColumns(before, placeTextCounted).n !== n) throw new Error('the earlier build reads another count');
const sameAsEarlier = before ? sameColumns(now, importToColumns(before, placeText)) : null;
// Interleaved rounds, the best of each: a busy machine slows all alike.
const best = contenders.map(() => Infinity);
for (let round = 0; round < 7; round++) {
  contenders.forEach(([, fn], i) => {
    const t0 = performance.now();
    sink += fn();
    best[i] = Math.min(best[i], performance.now() - t0);
  });
}
const ms = Object.fromEntries(contenders.map(([name], i) => [name, best[i]]));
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
const wasmMs = ms['wasm reader'];
const f1 = (x) => x.toFixed(1);
console.log(`\nDXF import, text to columns in the page (${n} entities, ${(text.length / 1048576).toFixed(1)} MB)${sink ? '' : ' '}`);
console.log(`  wasm reader      ${f1(wasmMs)} ms  ${(n / wasmMs / 1000).toFixed(2)} M entities/s`);
const earlier = ms['wasm reader, earlier build'];
if (earlier !== undefined) console.log(`  earlier build    ${f1(earlier)} ms  earlier/now ${(earlier / wasmMs).toFixed(2)}`);
const earlierModule = ms['earlier module, this road'];
if (earlierModule !== undefined)
  console.log(
    `  earlier module on this road ${f1(earlierModule)} ms  earlier/now ${(earlierModule / wasmMs).toFixed(2)}; columns ${sameAsEarlier ? 'identical' : 'DIFFER'} byte for byte`,
  );
const peer = ms['dxf-parser'];
if (peer !== undefined) {
  const vsEarlier = earlier !== undefined ? `, dxf-parser/earlier ${f1(peer / earlier)}` : '';
  console.log(`  dxf-parser       ${f1(peer)} ms  dxf-parser/wasm ${f1(peer / wasmMs)} (target 10)${vsEarlier}`);
}
const splitMs = ms['node line split'];
console.log(`  node line split  ${f1(splitMs)} ms  wasm/node ${(wasmMs / splitMs).toFixed(2)}`);
if (ezdxfMs !== null) console.log(`  ezdxf readfile   ${f1(ezdxfMs)} ms  ezdxf/wasm ${f1(ezdxfMs / wasmMs)}`);
if (fileRoads) {
  const textRoad = ms['file text road'], bytesRoad = ms['file bytes road'];
  console.log(`  chosen file, decoded and encoded  ${f1(textRoad)} ms`);
  console.log(`  chosen file, its bytes            ${f1(bytesRoad)} ms  now/decoded ${(bytesRoad / textRoad).toFixed(2)}`);
}
