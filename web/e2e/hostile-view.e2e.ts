// The lathe view survives what a program or the canvas throws at it: an arc
// centre too large for a number leaves the view alive and fitting again as
// soon as the line is mended, and a frame whose drawing fails shows an empty
// view that says so until the next change draws it again.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, openPage, replaceLine } from './browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const program = (arc: string) => `T0101\nG0 X40 Z5\nG1 Z-20 F0.2\n${arc}\nM30\n`;
const GOOD_ARC = 'G2 X60 Z-30 I10 K0';
// 1 and 160 zeros: the radius overflows to infinity and the bounds have no finite side.
const OVERFLOW_ARC = `G2 X30 Z-1 I1${'0'.repeat(160)} K0`;

async function typeProgram(page: Page, text: string) {
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.locator('.vq-editor-column[data-channel="k1"] .cm-content').click();
  await page.keyboard.insertText(text);
  await page.waitForSelector('.vq-view-area canvas');
  await page.waitForTimeout(900);
}

// Replaces a line of K1's editor and lets the view follow.
async function mendLine(page: Page, line: number, text: string) {
  await replaceLine(page, line, text);
  await page.waitForTimeout(900);
}

// Counts of the canvas's black (never painted), cyan (K1's first tool) and
// red (a failure's text) pixels.
const census = (page: Page) =>
  page.$eval('.vq-view-area canvas', (c) => {
    const data = (c as HTMLCanvasElement).getContext('2d')!.getImageData(0, 0, (c as HTMLCanvasElement).width, (c as HTMLCanvasElement).height).data;
    let black = 0;
    let cyan = 0;
    let red = 0;
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      if (r === 0 && g === 0 && b === 0) black++;
      if (r < 90 && g > 170 && b > 190) cyan++;
      if (r > 200 && g < 140 && b < 140) red++;
    }
    return { pixels: data.length / 4, black, cyan, red };
  });
const canvasPixels = (page: Page) => page.$eval('.vq-view-area canvas', (c) => (c as HTMLCanvasElement).toDataURL());

describe('lathe view under hostile input', () => {
  it('stays alive with an overflowing arc and fits the mended program as a fresh one', async () => {
    const fresh = await openPage(browser, '/index.html');
    await typeProgram(fresh.page, program(GOOD_ARC));
    const expected = await canvasPixels(fresh.page);
    expect((await census(fresh.page)).cyan).toBeGreaterThan(200);

    const { page, errors } = await openPage(browser, '/index.html');
    await typeProgram(page, program(OVERFLOW_ARC));
    const hostile = await census(page);
    expect(hostile.black).toBeLessThan(hostile.pixels / 10);

    // The core refuses the overflowing word, so the hostile program may have
    // had a box of its own and been fitted to it: the mended one is compared
    // after a fit.
    await mendLine(page, 3, GOOD_ARC);
    await page.click('[data-fit="screen"]');
    await page.waitForTimeout(300);
    expect(await canvasPixels(page)).toBe(expected);
    expect(errors).toEqual([]);
  });

  it('shows a failed frame as an empty view with its reason and draws again on the next change', async () => {
    // The canvas refuses to draw images while the flag is set, as a browser
    // out of canvas memory does.
    const { page, errors } = await openPage(browser, '/index.html', async (p) => {
      await p.addInitScript(() => {
        const w = window as unknown as { __refuse: boolean };
        w.__refuse = false;
        const draw = CanvasRenderingContext2D.prototype.drawImage;
        CanvasRenderingContext2D.prototype.drawImage = function (...args: unknown[]) {
          if (w.__refuse) throw new Error('canvas refused');
          return (draw as (...a: unknown[]) => void).apply(this, args);
        };
      });
    });
    await typeProgram(page, program(GOOD_ARC));
    expect((await census(page)).cyan).toBeGreaterThan(200);

    await page.evaluate(() => ((window as unknown as { __refuse: boolean }).__refuse = true));
    await mendLine(page, 2, 'G1 Z-21 F0.2');
    const failed = await census(page);
    expect(failed.cyan).toBe(0);
    expect(failed.red).toBeGreaterThan(50);
    expect(failed.black).toBeLessThan(failed.pixels / 10);
    // Logged once, not once a frame.
    expect(errors.filter((e) => e.includes('canvas refused'))).toHaveLength(1);

    await page.evaluate(() => ((window as unknown as { __refuse: boolean }).__refuse = false));
    await mendLine(page, 2, 'G1 Z-20 F0.2');
    const again = await census(page);
    expect(again.cyan).toBeGreaterThan(200);
    expect(again.red).toBe(0);
  });
});
