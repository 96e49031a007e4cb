// A long program in the workspace: keys typed while the pipeline works on the
// text all reach the editor in order, and the drawing ends with the last edit.
// The page's longest task after a one-line edit is measured and printed (the
// figure is for the benchmark notes, never asserted).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { callCore, dropFile, launchBrowser, openPage } from './browser';

const LINES = 100000;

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

type Summary = { running: boolean; k1: { generation: number; moveCount: number } };
const summaryOf = (page: Page) => callCore(page, 'pipelineSummary', []) as Promise<Summary>;

// The run for the last text has ended: no run in progress and the summary
// unchanged for longer than the quiet time.
async function settled(page: Page, after: number): Promise<Summary> {
  let last = await summaryOf(page);
  let since = Date.now();
  for (;;) {
    await page.waitForTimeout(100);
    const s = await summaryOf(page);
    if (s.running || s.k1.generation !== last.k1.generation) {
      last = s;
      since = Date.now();
    } else if (s.k1.generation > after && Date.now() - since > 800) {
      return s;
    }
  }
}

describe('large program', () => {
  it('keeps every key typed after the quiet time, in order, and draws the last edit', async () => {
    const { page, errors } = await openPage(browser, '/index.html');
    await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
    await page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
    await dropFile(page, 'long.nc', program(LINES), 0.3);
    await page.waitForSelector('.vq-view-area canvas', { timeout: 240000 });
    let summary = await settled(page, 0);
    await page.evaluate(() => {
      const w = window as unknown as { __longTasks: number[] };
      w.__longTasks = [];
      try {
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) w.__longTasks.push(e.duration);
        }).observe({ type: 'longtask', buffered: false });
      } catch {
        // no long task timing in this browser
      }
    });
    await page.click('.vq-editor-column[data-channel="k1"] .cm-content');
    await page.keyboard.press('Control+End');

    // A one-line edit alone: the page's longest task until its result is in.
    const longest = async () =>
      page.evaluate(() => {
        const w = window as unknown as { __longTasks: number[] };
        const m = Math.max(0, ...w.__longTasks);
        w.__longTasks = [];
        return m;
      });
    await longest();
    await page.keyboard.type('\nG1 X11 Z-33 F0.1');
    summary = await settled(page, summary.k1.generation);
    console.log(`longest task after a one-line edit of ${LINES} lines: ${(await longest()).toFixed(0)} ms`);

    // Each burst starts once the quiet time has passed, so its keys arrive
    // while the pipeline runs on the text typed before them.
    const typed = '\nG1 X12 Z-34 F0.1';
    for (let i = 0; i < typed.length; i += 4) {
      await page.keyboard.type(typed.slice(i, i + 4));
      await page.waitForTimeout(360);
    }
    summary = await settled(page, summary.k1.generation);
    console.log(`longest task while typing into ${LINES} lines: ${(await longest()).toFixed(0)} ms`);
    const last = await page.$$eval('.vq-editor-column[data-channel="k1"] .cm-line', (ls) =>
      ls.slice(-3).map((l) => l.textContent ?? ''),
    );
    expect(last.slice(1)).toEqual(['G1 X11 Z-33 F0.1', 'G1 X12 Z-34 F0.1']);
    // The drawing's moves end with the typed line.
    const tail = (await callCore(page, 'pipelineMoves', [1, summary.k1.moveCount - 1])) as {
      rawLine: string;
      lineNumber: number;
    }[];
    expect(tail.at(-1)).toMatchObject({ rawLine: 'G1 X12 Z-34 F0.1', lineNumber: LINES + 2 });
    expect(errors).toEqual([]);
  }, 480000);
});
