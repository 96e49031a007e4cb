// A long program's drawing is painted a slice at a time on canvases that are
// reused between pictures: nothing of an earlier picture stays on them, the
// minimap included.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { callCore, dropFile, launchBrowser, openPage } from './browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

function program(lines: number, shift: number): string {
  const out = ['T0101', 'G0 X80 Z5', 'G97 S1200'];
  for (let i = 0; out.length < lines; i++) {
    const x = 20 + ((i * 7 + shift) % 40);
    const z = -((i * 13 + shift) % 90);
    out.push(i % 10 === 0 ? `G0 X${x + 10} Z2` : i % 10 === 3 ? `G2 X${x} Z${z} R15` : `G1 X${x} Z${z} F0.2`);
  }
  return out.join('\n');
}

type Summary = { running: boolean; k1: { generation: number } };

// Loads `text` into K1 and waits until the pipeline and the drawing are done.
async function load(page: Page, text: string): Promise<string> {
  const before = ((await callCore(page, 'pipelineSummary', [])) as Summary).k1.generation;
  await dropFile(page, 'long.nc', text, 0.3);
  await page.waitForSelector('.vq-view-area canvas', { timeout: 120000 });
  let last = '';
  let same = 0;
  for (;;) {
    await page.waitForTimeout(300);
    const s = (await callCore(page, 'pipelineSummary', [])) as Summary;
    const pixels = await page.$eval('.vq-view-area canvas', (c) => (c as HTMLCanvasElement).toDataURL());
    same = !s.running && s.k1.generation > before && pixels === last ? same + 1 : 0;
    last = pixels;
    if (same >= 3) return pixels;
  }
}

async function freshPage(): Promise<{ page: Page; errors: string[] }> {
  const w = await openPage(browser, '/index.html');
  await w.page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  await w.page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
  return w;
}

describe('long program redraw', () => {
  // The view is fitted to the first program only, so the three pictures share it.
  it('draws a program again exactly as before after another one was drawn', async () => {
    const b = program(30000, 11);
    const { page, errors } = await freshPage();
    const fresh = await load(page, b);
    const other = await load(page, program(30000, 0));
    expect(other).not.toBe(fresh);
    const again = await load(page, b);
    expect(again === fresh).toBe(true);
    expect(errors).toEqual([]);
  }, 300000);
});
