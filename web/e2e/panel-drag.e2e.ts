// Floating panels of the main window follow their title bar: a drag moves the
// panel by exactly the pointer's way, and a press on the bar's close button
// moves nothing.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, openPage } from './browser';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const TWO_CHANNELS = JSON.stringify({ mode: '2-channel', cncDialect: 'fanuc' });

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

interface PanelCase {
  name: string;
  open(page: Page): Promise<void>;
  panel: string;
  title: string;
}

const misc = (entry: string) => async (page: Page) => {
  await page.click('button[data-action="misc"]');
  await page.click(`[data-menu="misc"] [data-entry="${entry}"]`);
};

const PANELS: PanelCase[] = [
  { name: 'find and replace', open: (p) => p.click('[data-tool="find"]'), panel: '.vq-find-panel', title: '.vq-find-title' },
  {
    name: 'offset (a text tool window)',
    open: (p) => p.click('[data-tool="offset"]'),
    panel: '[data-dialog="translate"]',
    title: '.vq-tool-dialog-header',
  },
  { name: 'macro variables', open: (p) => p.click('[data-tool="variables"]'), panel: '.vq-macro-panel', title: '.vq-macro-panel > div' },
  { name: 'snippet library', open: misc('snippet-always'), panel: '[data-panel="snippets"]', title: '[data-panel="snippets"] > div' },
  {
    name: 'toolbar customisation (a frame card)',
    open: misc('customize'),
    panel: '[data-panel="toolbar-customize"]',
    title: '[data-panel="toolbar-customize"] > div',
  },
];

const box = async (page: Page, selector: string) => {
  const b = await page.locator(selector).first().boundingBox();
  if (!b) throw new Error(`${selector} is not shown`);
  return b;
};

describe('dragging a panel by its title bar', () => {
  it.each(PANELS)('$name', async ({ open, panel, title }) => {
    const { page, errors } = await openPage(browser, '/index.html', async (p) => {
      await p.addInitScript(([k, v]) => localStorage.setItem(k, v), [CONFIG_KEY, TWO_CHANNELS]);
    });
    await page.waitForSelector('.vq-workspace .vq-editor-column .cm-content');
    await open(page);
    await page.waitForSelector(panel);
    const before = await box(page, panel);
    const bar = await box(page, title);
    // A point of the bar left of its text's end, away from the close button at its right.
    const from = { x: bar.x + 12, y: bar.y + bar.height / 2 };
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 30, from.y + 10, { steps: 3 });
    await page.mouse.move(from.x + 60, from.y + 25, { steps: 3 });
    await page.mouse.up();
    // Moving on after the release takes the panel nowhere.
    await page.mouse.move(from.x + 200, from.y + 100, { steps: 2 });
    const after = await box(page, panel);
    expect([after.x - before.x, after.y - before.y]).toEqual([60, 25]);

    const close = await box(page, `${title} button`);
    await page.mouse.move(close.x + close.width / 2, close.y + close.height / 2);
    await page.mouse.down();
    await page.mouse.move(close.x - 40, close.y + 40, { steps: 3 });
    await page.mouse.up();
    const still = await box(page, panel);
    expect([still.x, still.y]).toEqual([after.x, after.y]);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
