// Builds the documents against a core built elsewhere than build/wasm, into
// a folder of its own, so the shell a benchmark runs embeds the core of the
// sources being measured (build/wasm may lag behind them). WEB-DIR: the
// documents' sources of another checkout (an earlier revision's), with
// node_modules of their own or linked.
//   node bench/webkit/build-dist.mjs WASM-DIR OUT-DIR [WEB-DIR]
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [wasmDir, outDir, webDir] = process.argv.slice(2).map((p) => resolve(p));
const web = webDir ?? resolve(import.meta.dirname, '../../web');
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
