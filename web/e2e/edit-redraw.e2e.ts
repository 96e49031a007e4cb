// An edit of a long program paints again only the pixels its moves changed;
// the picture equals the one a whole repaint of the same moves gives, with
// translucent (not yet executed) strokes crossing one another.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { callCore, dropFile, launchBrowser, openPage, replaceLine } from './browser';
import { canvasPixels, overlappingPasses as program, pictureDifference as difference } from './programs';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

type Summary = { running: boolean; k1: { generation: number } };
// Waits until the pipeline is past generation `after` and the picture stays the same.
async function settled(page: Page, after: number): Promise<string> {
  let last = '';
  let same = 0;
  for (;;) {
    await page.waitForTimeout(300);
    const s = (await callCore(page, 'pipelineSummary', [])) as Summary;
    const pixels = await canvasPixels(page);
    same = !s.running && s.k1.generation > after && pixels === last ? same + 1 : 0;
    last = pixels;
    if (same >= 3) return pixels;
  }
}
const generation = async (page: Page) => ((await callCore(page, 'pipelineSummary', [])) as Summary).k1.generation;

describe('long program edit', () => {
  it('paints the changed moves again as a whole repaint would', async () => {
    const { page, errors } = await openPage(browser, '/index.html', (p) =>
      p.addInitScript(() => {
        // Counts the pixels of the path layer's tool paths laid on (the
        // minimap's canvases are smaller).
        const w = window as unknown as { __pixelsPut: number };
        w.__pixelsPut = 0;
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function (this: CanvasRenderingContext2D, ...args: Parameters<typeof put>) {
          if (this.canvas.width > 400) w.__pixelsPut += args[0].width * args[0].height;
          return put.apply(this, args);
        } as typeof put;
      }),
    );
    await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
    await page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
    await dropFile(page, 'passes.nc', program(600), 0.3);
    await page.waitForSelector('.vq-view-area canvas', { timeout: 120000 });
    await settled(page, 0);
    // A few moves executed: every later stroke is translucent.
    await page.click('[data-transport="forward"]');
    await page.click('[data-transport="forward"]');
    await settled(page, 0);
    const pixelsPut = () => page.evaluate(() => (window as unknown as { __pixelsPut: number }).__pixelsPut);
    // The rapids hidden and shown again: the path layer painted whole twice
    // (a theme switch only gives the kept strokes their new colours).
    const wholeRepaint = async () => {
      for (let i = 0; i < 2; i++) {
        await page.click('[data-filter="G0"]');
        await settled(page, 0);
      }
      return canvasPixels(page);
    };
    const themeThereAndBack = async () => {
      for (const light of [true, false]) {
        await page.evaluate((on) => document.documentElement.classList.toggle('light', on), light);
        await settled(page, 0);
      }
      return canvasPixels(page);
    };

    // The pixels a repaint of the whole path layer lays on (the rapids hidden
    // and shown again).
    // Every picture compared comes after a first theme switch there and
    // back. The first forward step showed the status line and shrank the
    // view; the grid layer painted for the taller view is kept, and the first
    // theme switch paints it again for the new height, where the browser
    // shades a few grid crossings differently (85 pixels of the view).
    await themeThereAndBack();
    const wholePut = await pixelsPut();
    await wholeRepaint();
    const perWhole = ((await pixelsPut()) - wholePut) / 2;
    expect(perWhole).toBeGreaterThan(5000);

    // Each case: the line replaced and what it shows.
    const cases: [number, string, string][] = [
      // Line 12,004 is the first feed of pass 300, in the first column.
      [12004, 'G1 X35.2 Z-0.8 F0.2', 'a point of a pass moved'],
      [12010, 'G1 X35.1 Z-5.1 F0.2\nG1 X36 Z-5.3', 'a line added'],
      // A spike out through the passes above it: many strokes cross its pixels.
      [12006, 'G1 X52 Z-2.2 F0.2', 'a spike across other passes'],
      // From here on a line of the editor is the line before it in program(600)
      // (a line was added above).
      // A spike whose pixels end across the tool marker: the frame draws
      // the marker whole.
      [12020, 'G1 X53 Z-12 F0.2', 'a spike by the tool marker'],
      // The last feed of pass 300 turned into a rapid (dashed), joined by
      // the next pass's rapid.
      [12043, 'G0 X45 Z-28', 'a rapid joining the next one'],
      // The spike's line emptied again.
      [12020, '', 'a line removed'],
      // A long cut inside the part's box: the minimap changes without a new box.
      [12030, 'G1 X50 Z-100 F0.2', 'a long cut within the box'],
      // The point moved first out past the part's box (Z5 at most): the view
      // keeps its place, the minimap gets a new box and is painted anew.
      [12004, 'G1 X35.2 Z6 F0.2', 'a point moved out past the box'],
    ];
    for (const [line, text, note] of cases) {
      const before = await canvasPixels(page);
      const put = await pixelsPut();
      const g = await generation(page);
      await replaceLine(page, line, text);
      const edited = await settled(page, g);
      expect(edited, note).not.toBe(before);
      // Only the changed moves' pixels.
      const regionPut = (await pixelsPut()) - put;
      expect(regionPut, note).toBeGreaterThan(0);
      expect(regionPut, note).toBeLessThan(perWhole / 10);
      const whole = await wholeRepaint();
      // The same picture to the pixel, where translucent strokes cross too.
      const d = await difference(page, edited, whole);
      console.log(`${note}: ${regionPut} pixels laid on (whole: ${perWhole}), ${d.pixels} pixels differ, by ${d.most} at most`);
      expect(d.pixels, note).toBe(0);
      // The edited strokes in the other theme's colours and back: the same picture too.
      const recoloured = await difference(page, await themeThereAndBack(), whole);
      expect(recoloured.pixels, `${note}, theme there and back`).toBe(0);
    }
    expect(errors).toEqual([]);
  }, 300000);
});
