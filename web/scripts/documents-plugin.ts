// Completes the five documents at build time: the pre-paint theme script goes
// into every head (the same bytes everywhere, so one hash serves all), and
// each window document gets its first paint, rendered in Slovak from the
// same components that hydrate it in the window.
import { basename, resolve } from 'node:path';
import { runnerImport, type AliasOptions, type Plugin } from 'vite';
import { PREPAINT_SCRIPT } from '../src/theme/prepaint';

const webDir = resolve(import.meta.dirname, '..');

type RenderFirstPaint = (page: string) => string | null;

async function loadRenderer(alias: AliasOptions): Promise<RenderFirstPaint> {
  const { module } = await runnerImport<{ renderFirstPaint: RenderFirstPaint }>(resolve(webDir, 'src/app/first-paint.tsx'), {
    configFile: false,
    root: webDir,
    logLevel: 'error',
    oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
    resolve: { alias },
  });
  return module.renderFirstPaint;
}

export function documentsPlugin(): Plugin {
  let isBuild = false;
  let alias: AliasOptions = [];
  let renderer: Promise<RenderFirstPaint> | null = null;
  return {
    name: 'velquor-documents',
    configResolved(config) {
      isBuild = config.command === 'build';
      alias = config.resolve.alias;
    },
    transformIndexHtml: {
      order: 'pre',
      async handler(html, ctx) {
        if (!html.includes('<!--prepaint-->')) throw new Error(`${ctx.filename}: no <!--prepaint--> marker`);
        let out = html.replace('<!--prepaint-->', `<script>${PREPAINT_SCRIPT}</script>`);
        if (out.includes('<!--first-paint-->')) {
          let markup = '';
          if (isBuild) {
            renderer ??= loadRenderer(alias);
            const page = basename(ctx.filename, '.html');
            const rendered = (await renderer)(page);
            if (rendered === null) throw new Error(`${ctx.filename}: no first paint for page "${page}"`);
            markup = rendered;
          }
          out = out.replace('<!--first-paint-->', markup);
        }
        return out;
      },
    },
  };
}
