// A long program in the workspace: keys typed while the drawing is brought
// up to date all reach the editor in order, and the drawing ends with the
// last edit.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { callCore, dropFile, launchBrowser, openPage } from './browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

function program(lines: number): string {
  const out = ['T0101', 'G0 X80 Z5', 'G97 S1200'];
  for (let i = 0; out.length < lines; i++) {
    const x = 20 + ((i * 7) % 40);
    const z = -((i * 13) % 90);
    out.push(i % 10 === 0 ? `G0 X${x + 10} Z2` : i % 10 === 3 ? `G2 X${x} Z${z} R15` : `G1 X${x} Z${z} F0.2`);
  }
  return out.join('\n');
}

describe('large program', () => {
  it('keeps every key typed after the quiet time, in order, and draws the last edit', async () => {
    const { page, errors } = await openPage(browser, '/index.html');
    await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
    await page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
    await dropFile(page, 'long.nc', program(20000), 0.3);
    await page.waitForSelector('.vq-view-area canvas', { timeout: 60000 });
    await page.click('.vq-editor-column[data-channel="k1"] .cm-content');
    await page.keyboard.press('Control+End');
    // Each pause lets the quiet time pass, so the pipeline runs between keys.
    const typed = '\nG1 X12 Z-34 F0.1';
    for (const [i, ch] of [...typed].entries()) {
      await page.keyboard.type(ch);
      if (i % 5 === 4) await page.waitForTimeout(400);
    }
    await page.waitForTimeout(1500);
    const last = await page.$$eval('.vq-editor-column[data-channel="k1"] .cm-line', (ls) =>
      ls.slice(-2).map((l) => l.textContent ?? ''),
    );
    expect(last[1]).toBe('G1 X12 Z-34 F0.1');
    const summary = (await callCore(page, 'pipelineGenerations', [])) as { k1: { generation: number } };
    expect(summary.k1.generation).toBeGreaterThan(1);
    const tail = (await callCore(page, 'pipelineMoves', [1, 15000])) as { rawLine: string; lineNumber: number }[];
    expect(tail.at(-1)).toMatchObject({ rawLine: 'G1 X12 Z-34 F0.1', lineNumber: 20001 });
    expect(errors).toEqual([]);
  });
});
