// A theme switch recolours the kept tool paths and composes the view again
// without rasterising them again: the switch there and back gives the first
// picture back to the pixel, for a program recoloured at once and for a long
// one recoloured a slice at a time. The view keeps its size throughout (no
// step, so no status line appears): the grid layer painted for another size
// may differ by the browser's rasterising where grid lines cross.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { dropFile, launchBrowser, openPage } from './browser';
import { overlappingPasses as program, pictureDifference as difference, settledPicture as settled } from './programs';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

// How many pixels of two data URLs differ.
const differing = async (page: Page, a: string, b: string) => (await difference(page, a, b)).pixels;

const viewSize = (page: Page) => page.$eval('.vq-view-area canvas', (c) => [(c as HTMLCanvasElement).width, (c as HTMLCanvasElement).height]);
const setLight = (page: Page, on: boolean) => page.evaluate((on) => document.documentElement.classList.toggle('light', on), on);

describe('theme switch', () => {
  // 40 passes (1,603 moves) are recoloured at once, 520 (20,803) a slice at a time.
  it.each([40, 520])('gives the first picture back after the light theme and back, %i passes', async (passes) => {
    const { page, errors } = await openPage(browser, '/index.html');
    await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
    await page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
    // The page's fonts first: nothing reflows round the view afterwards.
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
    await dropFile(page, 'passes.nc', program(passes), 0.3);
    await page.waitForSelector('.vq-view-area canvas', { timeout: 120000 });
    const first = await settled(page);
    const size = await viewSize(page);
    await setLight(page, true);
    const light = await settled(page);
    expect(await differing(page, first, light)).toBeGreaterThan(100000);
    await setLight(page, false);
    expect(await differing(page, first, await settled(page))).toBe(0);
    expect(await viewSize(page)).toEqual(size);
    expect(errors).toEqual([]);
    await page.context().close();
  }, 180000);
});
