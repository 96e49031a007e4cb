// The workspace's toolbar and Misc menu as the stored toolbar configuration
// sets them, a stored shortcut across a reload, and the calculator window
// opened once however often it is asked for.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, openPage } from './browser';

const TOOLBAR_KEY = 'gcode-simulator-toolbar-config';
const SHORTCUTS_KEY = 'gcode-simulator-shortcuts';
const DEFAULT_ON = ['sync', 'align', 'offset', 'variables', 'find', 'check'];

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

/** Puts `entries` into local storage before the document's own scripts run, on the first load only. */
function storing(entries: Record<string, string>) {
  return async (page: Page): Promise<void> => {
    await page.addInitScript((values: Record<string, string>) => {
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
    }, entries);
  };
}

async function openMisc(page: Page): Promise<void> {
  await page.click('button[data-action="misc"]');
  await page.waitForSelector('[data-menu="misc"]');
}

/** The tools ticked in each column of the customisation dialog. */
async function customizeColumns(page: Page): Promise<{ toolbar: string[]; misc: string[] }> {
  await openMisc(page);
  await page.click('[data-menu="misc"] [data-entry="customize"]');
  await page.waitForSelector('[data-panel="toolbar-customize"]');
  const ticked = (column: string) =>
    page.$$eval(`[data-panel="toolbar-customize"] [data-column="${column}"] label`, (labels) =>
      labels.filter((l) => (l.querySelector('input') as HTMLInputElement).checked).map((l) => l.getAttribute('data-tool') ?? ''),
    );
  return { toolbar: await ticked('toolbar'), misc: await ticked('misc') };
}

const toolbarTools = (page: Page) => page.$$eval('.workspace-toolbar > [data-tool], .workspace-toolbar > span > [data-tool]', (els) => els.map((e) => e.getAttribute('data-tool')));
const miscEntries = (page: Page) => page.$$eval('[data-menu="misc"] [data-entry]', (els) => els.map((e) => e.getAttribute('data-entry')));

describe('toolbar configuration', () => {
  it('with nothing stored holds the six default tools on the toolbar and the rest in the Misc menu', async () => {
    const { page, errors } = await openPage(browser, '/index.html');
    await page.waitForSelector('button[data-action="misc"]');
    for (const tool of await toolbarTools(page)) expect(DEFAULT_ON).toContain(tool);
    await openMisc(page);
    const entries = await miscEntries(page);
    expect(entries).toContain('machiningCalc');
    expect(entries).toContain('isoTolerance');
    await page.click('button[data-action="misc"]');
    expect(await customizeColumns(page)).toEqual({ toolbar: DEFAULT_ON, misc: [] });
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('takes a stored record over the defaults', async () => {
    const { page } = await openPage(browser, '/index.html', storing({ [TOOLBAR_KEY]: '{"cam": true}' }));
    await page.waitForSelector('button[data-action="misc"]');
    expect(await customizeColumns(page)).toEqual({ toolbar: DEFAULT_ON, misc: ['cam'] });
    await page.context().close();

    const calc = await openPage(browser, '/index.html', storing({ [TOOLBAR_KEY]: '{"machiningCalc": true, "find": "no"}' }));
    await calc.page.waitForSelector('.workspace-toolbar [data-tool="machiningCalc"]');
    await openMisc(calc.page);
    expect(await miscEntries(calc.page)).not.toContain('machiningCalc');
    await calc.page.context().close();
  });

  it('applies the dialog only on Apply and keeps it across a reload', async () => {
    const { page } = await openPage(browser, '/index.html');
    await page.waitForSelector('button[data-action="misc"]');
    await customizeColumns(page);
    await page.click('[data-panel="toolbar-customize"] [data-tool="isoTolerance"] input');
    await page.click('[data-panel="toolbar-customize"] [data-action="cancel"]');
    expect(await page.evaluate((key) => localStorage.getItem(key), TOOLBAR_KEY)).toBeNull();
    expect(await page.$('.workspace-toolbar [data-tool="isoTolerance"]')).toBeNull();

    await customizeColumns(page);
    await page.click('[data-panel="toolbar-customize"] [data-tool="isoTolerance"] input');
    await page.click('[data-panel="toolbar-customize"] [data-action="apply"]');
    await page.waitForSelector('.workspace-toolbar [data-tool="isoTolerance"]');
    await page.reload();
    await page.waitForSelector('.workspace-toolbar [data-tool="isoTolerance"]');
    await page.context().close();
  });
});

describe('shortcuts and tool windows', () => {
  it('runs a changed shortcut after a reload', async () => {
    const { page, errors } = await openPage(browser, '/index.html');
    await page.waitForSelector('button[data-action="misc"]');
    await page.evaluate((key) => localStorage.setItem(key, JSON.stringify({ 'tool-machining-calc': 'Ctrl+Shift+K' })), SHORTCUTS_KEY);
    await page.reload();
    await page.waitForSelector('button[data-action="misc"]');
    const popup = page.waitForEvent('popup');
    await page.keyboard.press('Control+Shift+K');
    expect(new URL((await popup).url()).pathname).toBe('/calculator');
    // The whole map is stored with the change, the defaults included.
    const stored = JSON.parse((await page.evaluate((key) => localStorage.getItem(key), SHORTCUTS_KEY)) ?? '{}');
    expect(stored['tool-machining-calc']).toBe('Ctrl+Shift+K');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('opens the calculator once and brings the same window back on a second request', async () => {
    const { page } = await openPage(browser, '/index.html');
    await page.waitForSelector('button[data-action="misc"]');
    const context = page.context();
    await openMisc(page);
    const popup = page.waitForEvent('popup');
    await page.click('[data-menu="misc"] [data-entry="machiningCalc"]');
    const calc = await popup;
    expect(await page.$('[data-menu="misc"]')).toBeNull(); // the menu closed first
    await calc.waitForLoadState();
    await openMisc(page);
    await page.click('[data-menu="misc"] [data-entry="machiningCalc"]');
    await page.waitForTimeout(300);
    expect(context.pages()).toHaveLength(2);
    expect(new URL(calc.url()).pathname).toBe('/calculator');
    await context.close();
  });
});
