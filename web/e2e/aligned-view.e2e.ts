// The aligned view of the two channels in the served main window: it follows
// the typing while the editor keeps the focus, the rows of both editors
// paired at the sync codes and numbered with their program lines.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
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

const column = (channel: 'k1' | 'k2') => `.vq-editor-column[data-channel="${channel}"]`;

/** Each row of an editor as "number|text" (the number "·" on a filler row). */
const rows = (page: Page, channel: 'k1' | 'k2') =>
  page.$eval(column(channel), (el) => {
    const numbers = Array.from(el.querySelectorAll('.cm-lineNumbers .cm-gutterElement'))
      .filter((g) => (g as HTMLElement).style.visibility !== 'hidden')
      .map((g) => g.textContent ?? '');
    const lines = Array.from(el.querySelectorAll('.cm-line'), (l) => l.textContent ?? '');
    return lines.map((l, i) => `${numbers[i]}|${l}`);
  });

const waitForRows = (page: Page, channel: 'k1' | 'k2', expected: string[]) =>
  expect.poll(() => rows(page, channel), { timeout: 3000 }).toEqual(expected);

describe('aligned view', () => {
  it('follows a line typed into K2 while K2 keeps the focus', async () => {
    const { page, errors } = await openPage(browser, '/index.html', async (p) => {
      await p.addInitScript(([k, v]) => localStorage.setItem(k, v), [CONFIG_KEY, TWO_CHANNELS]);
    });
    await page.waitForSelector('.vq-workspace[data-two-channel="true"] .vq-editor-column[data-channel="k2"] .cm-content');
    await dropFile(page, 'k1.nc', 'G0 X10 Z2\nM101\nG1 Z-10 F0.2\nM30', 0.25);
    await dropFile(page, 'k2.nc', 'G0 X50 Z2\nM101\nG1 Z-20 F0.2\nM30', 0.75);
    await page.waitForFunction(() => document.querySelector('.vq-editor-column[data-channel="k2"] .cm-line')?.textContent === 'G0 X50 Z2');
    await page.waitForSelector('.vq-view-area canvas');
    await page.click('[data-tool="align"]');
    await waitForRows(page, 'k2', ['1|G0 X50 Z2', '2|M101', '3|G1 Z-20 F0.2', '4|M30']);

    // A line typed after K2's first one: K1 gets a filler row before the pair.
    await page.click(`${column('k2')} .cm-line >> nth=0`);
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('G1 X48');
    await waitForRows(page, 'k2', ['1|G0 X50 Z2', '2|G1 X48', '3|M101', '4|G1 Z-20 F0.2', '5|M30']);
    await waitForRows(page, 'k1', ['1|G0 X10 Z2', '·|', '2|M101', '3|G1 Z-10 F0.2', '4|M30']);
    expect(await page.evaluate(() => !!document.activeElement?.closest('.vq-editor-column[data-channel="k2"]'))).toBe(true);

    // Typing goes on where the caret was.
    await page.keyboard.type(' Z1');
    await waitForRows(page, 'k2', ['1|G0 X50 Z2', '2|G1 X48 Z1', '3|M101', '4|G1 Z-20 F0.2', '5|M30']);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
