// One page per window, built into dist/ for the shell to embed.
import { defineConfig } from 'vite';
import { resolve } from 'node:path';
import { documentsPlugin } from './scripts/documents-plugin';

const here = import.meta.dirname;
export const wasmDir = resolve(here, '../build/wasm');

export default defineConfig({
  root: here,
  base: '/',
  publicDir: 'public',
  plugins: [documentsPlugin()],
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  resolve: { alias: { '@wasm': wasmDir } },
  server: { fs: { allow: [here, wasmDir] } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    target: 'es2022',
    rollupOptions: {
      input: {
        index: resolve(here, 'index.html'),
        calculator: resolve(here, 'calculator.html'),
        'iso-tolerance': resolve(here, 'iso-tolerance.html'),
        'setup-sheet': resolve(here, 'setup-sheet.html'),
        '404': resolve(here, '404.html'),
      },
    },
  },
});
