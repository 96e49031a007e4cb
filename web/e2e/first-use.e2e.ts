// What a machinist meets first in the served editor: the default two-channel
// layout from the first paint, files that are not programs refused with a
// word, crossed sync waits that stop playback instead of hanging, and a view
// whose size holds still while both channels play.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { baseUrl, dropFile, launchBrowser, openPage } from './browser';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function openWorkspace(config?: object) {
  const watched = await openPage(browser, '/index.html', async (page) => {
    if (config) await page.addInitScript(([k, v]) => localStorage.setItem(k, v), [CONFIG_KEY, JSON.stringify(config)]);
  });
  await watched.page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  await watched.page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
  return watched;
}

const editorText = (page: Page, channel: 'k1' | 'k2') =>
  page.$eval(`.vq-editor-column[data-channel="${channel}"] .cm-content`, (el) =>
    Array.from(el.querySelectorAll('.cm-line'), (l) => l.textContent ?? '').join('\n'),
  );

async function insertInto(page: Page, channel: 'k1' | 'k2', text: string) {
  await page.click(`.vq-editor-column[data-channel="${channel}"] .cm-content`);
  await page.keyboard.insertText(text);
}

const playing = (page: Page) => page.getAttribute('button[data-transport="play"]', 'data-playing');

describe('first use', () => {
  it('serves the main document in the default two-channel layout', async () => {
    const html = await (await fetch(baseUrl() + '/index.html')).text();
    expect(html).toContain('data-two-channel="true"');
    expect(html).toContain('data-channel="k2"');
  });

  it('opens the canvas menu on a right click, whose measuring entry starts measuring', async () => {
    const { page } = await openWorkspace();
    await insertInto(page, 'k1', 'G0 X40 Z2\nG1 Z-30 F0.2');
    await page.waitForSelector('.vq-view-area canvas', { timeout: 5000 });
    const box = (await page.locator('.vq-view-area').boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: 'right' });
    await page.waitForSelector('[data-menu="canvas"]');
    expect(await page.getAttribute('button[data-fit="measure"]', 'data-on')).toBe('false');
    await page.click('[data-menu="canvas"] [data-entry="measure"]');
    expect(await page.$('[data-menu="canvas"]')).toBeNull();
    expect(await page.getAttribute('button[data-fit="measure"]', 'data-on')).toBe('true');
    await page.context().close();
  });

  it('refuses a dropped file holding NUL bytes and keeps the channel text', async () => {
    const { page } = await openWorkspace();
    await insertInto(page, 'k2', 'G0 X10 Z0');
    await dropFile(page, 'part.nc', 'G0 X1\u0000\u0001\u0002 garbage', 0.9);
    await page.waitForSelector('.vq-toast');
    expect(await page.textContent('.vq-toast')).toContain('part.nc');
    expect(await editorText(page, 'k2')).toBe('G0 X10 Z0');
    await page.context().close();
  });

  it('stops playback when both channels wait on codes the other never reaches', async () => {
    // A sync range of 0..999 makes M3 and M8 wait codes; K1 reaches M8 first,
    // K2 reaches M100 first: neither wait can ever be met.
    const { page } = await openWorkspace({ mode: '2-channel', cncDialect: 'fanuc', syncRange: { min: 0, max: 999 } });
    await insertInto(page, 'k1', 'G0 X20 Z2\nG0 Z-5\nM8\nG0 Z-10\nM100\nG0 Z-15\nM30');
    await insertInto(page, 'k2', 'G0 X30 Z2\nG0 Z-5\nM100\nG0 Z-10\nM8\nG0 Z-15\nM30');
    await page.waitForSelector('.vq-view-area canvas', { timeout: 5000 });
    await page.click('button[data-transport="play"]');
    await page.waitForFunction(() => document.querySelector('button[data-transport="play"]')?.getAttribute('data-playing') === 'false', null, { timeout: 10000 });
    expect(await playing(page)).toBe('false');
    const waits = await page.$$eval('[data-status-wait]', (els) => els.map((e) => e.textContent ?? ''));
    expect(waits.some((w) => w.includes('M8'))).toBe(true);
    expect(waits.some((w) => w.includes('M100'))).toBe(true);
    await page.context().close();
  });

  it('keeps the view the same size while twin channels play at 4x with the statistics open', async () => {
    const { page } = await openWorkspace();
    const program = (x: number) =>
      ['T0101', 'G97 S1200 M3', `G0 X${x} Z2`]
        .concat(Array.from({ length: 40 }, (_, i) => `G1 X${x - (i % 7)} Z-${i + 1}.5 F0.2`), ['M100', 'G0 X80 Z50', 'M30'])
        .join('\n');
    await insertInto(page, 'k1', program(40));
    await insertInto(page, 'k2', program(60));
    await page.waitForSelector('.vq-view-area canvas', { timeout: 5000 });
    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="statistics"]');
    await page.waitForSelector('[data-panel="statistics"]');
    await page.click('button[data-speed="4"]');
    const sizes = await page.evaluate(async () => {
      const area = document.querySelector('.vq-view-area') as HTMLElement;
      const seen = new Set<string>();
      const play = document.querySelector('button[data-transport="play"]') as HTMLButtonElement;
      play.click();
      while (play.getAttribute('data-playing') !== 'true') await new Promise((res) => requestAnimationFrame(res));
      const until = performance.now() + 4000;
      while (performance.now() < until && play.getAttribute('data-playing') !== 'false') {
        const r = area.getBoundingClientRect();
        seen.add(`${r.width}x${r.height}`);
        await new Promise((res) => requestAnimationFrame(res));
      }
      return [...seen];
    });
    expect(sizes).toHaveLength(1);
    await page.context().close();
  });
});
