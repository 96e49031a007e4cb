// Builds the documents against a core built elsewhere than build/wasm, into
// a folder of its own, so the shell a benchmark runs embeds the core of the
// sources being measured (build/wasm may lag behind them).
//   node bench/webkit/build-dist.mjs WASM-DIR OUT-DIR
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const web = resolve(import.meta.dirname, '../../web');
const [wasmDir, outDir] = process.argv.slice(2).map((p) => resolve(p));
if (!wasmDir || !outDir) throw new Error('usage: build-dist.mjs WASM-DIR OUT-DIR');
const { build } = await import(pathToFileURL(resolve(web, 'node_modules/vite/dist/node/index.js')).href);
await build({
  root: web,
  configFile: resolve(web, 'vite.config.ts'),
  logLevel: 'warn',
  resolve: { alias: { '@wasm': wasmDir } },
  server: { fs: { allow: [wasmDir] } },
  build: { outDir, emptyOutDir: true },
});
