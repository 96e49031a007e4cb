// A long program's whole new pictures painted in bands by the page's
// workers are the pictures the page's thread paints alone, to the pixel:
// after a wheel step (the part in view first, then the margin, shown by a
// pan into it) and after a fit. An edit after them is painted into the same
// raster either way, and the minimap of an edit that grows the part, painted
// partly by the workers, is the one the page paints alone.
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { dropFile, launchBrowser, openPage, replaceLine } from './browser';
import { overlappingPasses as program, pictureDifference as difference, settledPicture as settled } from './programs';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

// The pictures of one page, with workers or (none given to it) without.
async function pictures(workers: boolean) {
  const { page, errors } = await openPage(browser, '/index.html', workers ? undefined : (p) =>
    p.addInitScript(() => {
      delete (window as { Worker?: unknown }).Worker;
    }));
  await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  await page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  await dropFile(page, 'passes.nc', program(520), 0.3);
  await page.waitForSelector('.vq-view-area canvas', { timeout: 120000 });
  const shots: [string, string][] = [['first', await settled(page)]];
  const box = (await page.locator('.vq-view-area canvas').first().boundingBox())!;
  const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  await page.mouse.move(cx, cy);
  await page.mouse.wheel(0, -120);
  shots.push(['wheel step', await settled(page)]);
  // Dragged by a third of the view: the margin painted after the part in view.
  await page.mouse.down();
  await page.mouse.move(cx - box.width / 3, cy - box.height / 3, { steps: 4 });
  await page.mouse.up();
  shots.push(['panned into the margin', await settled(page)]);
  await page.click('[data-fit="screen"]');
  shots.push(['fit', await settled(page)]);
  // Line 12,004 is the first feed of pass 300.
  await replaceLine(page, 12004, 'G1 X52 Z-2.2 F0.2');
  shots.push(['edit', await settled(page)]);
  // A feed of the same pass out beyond the part: the minimap's box grows,
  // and its new picture is painted with the workers' ranges.
  await replaceLine(page, 12010, 'G1 X95 Z-6.4 F0.2');
  shots.push(['an edit that grows the part', await settled(page)]);
  const bands = page.workers().filter((w) => w.url().includes('pathWorker')).length;
  expect(bands > 0, `workers ${workers}`).toBe(workers);
  expect(errors).toEqual([]);
  return { page, shots };
}

it('paints with workers the pictures the page paints alone', async () => {
  const alone = await pictures(false);
  const banded = await pictures(true);
  for (const [i, [what, picture]] of banded.shots.entries()) {
    const d = await difference(banded.page, alone.shots[i][1], picture);
    expect(d.pixels, what).toBe(0);
  }
  for (let i = 1; i < banded.shots.length; i++) expect(banded.shots[i][1], banded.shots[i][0]).not.toBe(banded.shots[i - 1][1]);
  await alone.page.context().close();
  await banded.page.context().close();
}, 300000);
