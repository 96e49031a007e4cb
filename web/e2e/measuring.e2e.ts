// The measuring read-out of the fit bar in the served main window: shown
// whole in a narrow right column, its X figure named a radius.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { dropFile, launchBrowser, openPage } from './browser';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const TWO_CHANNELS = JSON.stringify({ mode: '2-channel', cncDialect: 'fanuc' });

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

describe('measuring read-out', () => {
  it('shows the whole read-out in a narrow window and marks ΔX as a radius', async () => {
    const { page, errors } = await openPage(browser, '/index.html', async (p) => {
      await p.setViewportSize({ width: 1024, height: 768 });
      await p.addInitScript(([k, v]) => localStorage.setItem(k, v), [CONFIG_KEY, TWO_CHANNELS]);
    });
    await page.waitForSelector('.vq-workspace[data-two-channel="true"] .vq-editor-column .cm-content');
    await dropFile(page, 'k1.nc', 'T0101\nG0 X40 Z5\nG1 Z-20 F0.2\nG1 X60 Z-30\nM30\n', 0.25);
    await page.waitForSelector('.vq-view-area canvas');
    await page.click('button[data-fit="measure"]');
    const box = (await (await page.$('.vq-view-area canvas'))!.boundingBox())!;
    await page.mouse.click(box.x + box.width * 0.3, box.y + box.height * 0.3);
    await page.mouse.click(box.x + box.width * 0.7, box.y + box.height * 0.6);
    await page.waitForSelector('[data-fit="measurement"]');
    const shown = await page.evaluate(() => {
      const bar = document.querySelector('.vq-fit-bar')!.getBoundingClientRect();
      const parts = Array.from(document.querySelectorAll('[data-fit="measurement"] > span'), (s) => {
        const r = s.getBoundingClientRect();
        return r.left >= bar.left && r.right <= bar.right && r.top >= bar.top && r.bottom <= bar.bottom;
      });
      return { text: document.querySelector('[data-fit="measurement"]')!.textContent, parts };
    });
    expect(shown.text).toMatch(/^ΔZ -?\d+\.\d{3} · ΔX \(polomer\) -?\d+\.\d{3} · \d+\.\d{3} mm · ∠-?\d+\.\d°$/);
    expect(shown.parts).toEqual([true, true, true, true]);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
