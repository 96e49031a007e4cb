// The lathe view as served: a program typed into K1 is drawn after the
// automatic fit, its arc along the circle and not along the chord, and the
// hover tooltip names the move under the pointer.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, openPage } from './browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

// Tool T0101 (K1's first palette colour, cyan): a G1 at radius 20 from z 5 to
// z -20, then a quarter arc clockwise about (x 30, z -20) to (x 30, z -30),
// whose middle lies 2.93 mm off its chord.
const PROGRAM = 'T0101\nG0 X40 Z5\nG1 Z-20 F0.2\nG2 X60 Z-30 I10 K0\nM30\n';

interface Shot {
  w: number;
  h: number;
  cyan: boolean[];
}

async function canvasShot(page: Page): Promise<Shot> {
  return page.evaluate(() => {
    const c = document.querySelector('.vq-view-area canvas') as HTMLCanvasElement;
    const data = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
    const cyan: boolean[] = [];
    for (let i = 0; i < data.length; i += 4) cyan.push(data[i] < 90 && data[i + 1] > 170 && data[i + 2] > 190);
    return { w: c.width, h: c.height, cyan };
  });
}

const cyanNear = (s: Shot, px: number, py: number, r = 2) => {
  for (let y = Math.round(py) - r; y <= Math.round(py) + r; y++)
    for (let x = Math.round(px) - r; x <= Math.round(px) + r; x++)
      if (x >= 0 && y >= 0 && x < s.w && y < s.h && s.cyan[y * s.w + x]) return true;
  return false;
};

// The feed line is the longest horizontal run of cyan pixels: its row and ends
// give the drawn radius 20 and the pixels of z 5 and z -20.
function feedLine(s: Shot) {
  let best = { y: 0, x0: 0, x1: -1 };
  for (let y = 0; y < s.h; y++) {
    let start = -1;
    for (let x = 0; x <= s.w; x++) {
      const on = x < s.w && s.cyan[y * s.w + x];
      if (on && start < 0) start = x;
      if (!on && start >= 0) {
        if (x - 1 - start > best.x1 - best.x0) best = { y, x0: start, x1: x - 1 };
        start = -1;
      }
    }
  }
  return best;
}

describe('toolpath canvas', () => {
  it('draws the feed line and the arc where they lie, not the chord, hovers the arc and hides the tool', async () => {
    const { page, errors } = await openPage(browser, '/index.html');
    await page.setViewportSize({ width: 1400, height: 900 });
    const editor = page.locator('.vq-editor-column[data-channel="k1"] .cm-content');
    await editor.click();
    await page.keyboard.insertText(PROGRAM);
    await page.waitForSelector('.vq-view-area canvas');
    await page.waitForTimeout(900);
    const shot = await canvasShot(page);
    const line = feedLine(shot);
    // The arc's flat bottom runs on along the feed line's row and the tool
    // marker covers the arc's end, so the scale comes from the row's right end
    // (z 5) and the leftmost cyan column (the arc's vertical end, z -30).
    let left = line.x1;
    for (let y = 0; y <= line.y; y++)
      for (let x = 0; x < left; x++) if (shot.cyan[y * shot.w + x]) left = x;
    const scale = (line.x1 - left) / 35;
    expect(scale).toBeGreaterThan(3);
    // x grows upwards on screen.
    const at = (z: number, x: number) => ({ px: line.x1 + (z - 5) * scale, py: line.y + (20 - x) * scale });
    const arcMiddle = at(-20 - 10 * Math.SQRT1_2, 30 - 10 * Math.SQRT1_2);
    const chordMiddle = at(-25, 25);
    expect(cyanNear(shot, arcMiddle.px, arcMiddle.py, 3)).toBe(true);
    expect(cyanNear(shot, chordMiddle.px, chordMiddle.py, 3)).toBe(false);
    expect(cyanNear(shot, ...Object.values(at(-10, 20)) as [number, number])).toBe(true);

    const box = (await page.locator('.vq-view-area canvas').boundingBox())!;
    await page.mouse.move(box.x + arcMiddle.px, box.y + arcMiddle.py);
    await page.waitForTimeout(150);
    const tooltip = await page.evaluate(() =>
      [...document.querySelectorAll('.vq-view-area div')].map((d) => d.textContent ?? '').find((t) => / G2 {2}Z/.test(t)),
    );
    expect(tooltip).toMatch(/ G2 {2}Z-30\.000 {2}X60\.000 {2}L15\.71mm$/);

    await page.mouse.move(box.x + 5, box.y + 5);
    await page.click('[data-chips="k1"] button[data-tool="T0101"]');
    await page.waitForTimeout(300);
    const hidden = await canvasShot(page);
    const feed = at(-10, 20);
    expect(cyanNear(hidden, feed.px, feed.py)).toBe(false);
    expect(cyanNear(hidden, arcMiddle.px, arcMiddle.py, 3)).toBe(false);
    expect(errors).toEqual([]);
  });
});
