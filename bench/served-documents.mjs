// The built documents (web/dist) served on a loopback port for the browser
// benchmarks, and playwright-core from the documents' own packages.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const defaultDist = resolve(here, '../web/dist');
const require = createRequire(resolve(here, '../web/package.json'));
export const { chromium } = require('playwright-core');

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

/** Starts the server (of `folder`, else web/dist); `url` is the main document's address. */
export async function serveDocuments(folder) {
  const dist = folder ? resolve(folder) : defaultDist;
  const server = createServer(async (req, res) => {
    let path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    if (path === '/') path = '/index.html';
    const file = normalize(join(dist, path));
    if (!file.startsWith(dist)) return void res.writeHead(403).end();
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { server, url: `http://127.0.0.1:${server.address().port}/index.html` };
}

const PROFILER_STARTED = 'vq-profiler-started';
const PROFILED = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'disabled-by-default-v8.cpu_profiler'];

/**
 * Starts a trace of `page` with the CPU profiler. The profiler starts at the
 * first script the page runs once tracing is on, a task of a hundred
 * milliseconds or more (it walks the whole heap) that would otherwise be
 * taken for the page's own; it is run here, before anything is measured.
 */
export async function startProfiledTrace(browser, page) {
  await browser.startTracing(page, { categories: PROFILED });
  await page.evaluate((mark) => console.timeStamp(mark), PROFILER_STARTED);
  await page.waitForTimeout(300);
}

/** Events of a trace begun by startProfiledTrace from after the profiler's start on. */
export function afterProfilerStart(events) {
  const mark = events.find((e) => e.name === 'TimeStamp' && e.args?.data?.message === PROFILER_STARTED);
  if (!mark) return events;
  // The task that started the profiler began before its mark and ends after it.
  const main = events.filter((e) => e.ph === 'X' && e.pid === mark.pid && e.tid === mark.tid && e.ts <= mark.ts && e.ts + (e.dur ?? 0) >= mark.ts);
  const end = Math.max(mark.ts, ...main.map((e) => e.ts + (e.dur ?? 0)));
  return events.filter((e) => e.ph === 'M' || e.name === 'Profile' || e.name === 'ProfileChunk' || e.ts > end);
}
