// Find and replace in the served main window: stepping across both channels,
// replacing in the channel of the current match, and an expression with
// exponential backtracking stopped in the worker while the page stays usable.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, openPage } from './browser';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const TWO_CHANNELS = JSON.stringify({ mode: '2-channel', cncDialect: 'fanuc' });
const ONE_CHANNEL = JSON.stringify({ mode: '1-channel', cncDialect: 'fanuc' });

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function openWorkspace(twoChannels = true) {
  const watched = await openPage(browser, '/index.html', async (page) => {
    await page.addInitScript(([k, v]) => localStorage.setItem(k, v), [CONFIG_KEY, twoChannels ? TWO_CHANNELS : ONE_CHANNEL]);
  });
  await watched.page.waitForSelector(`.vq-workspace[data-two-channel="${twoChannels}"] .vq-editor-column .cm-content`);
  return watched;
}

const editorText = (page: Page, channel: 'k1' | 'k2') =>
  page.$eval(`.vq-editor-column[data-channel="${channel}"] .cm-content`, (el) =>
    Array.from(el.querySelectorAll('.cm-line'), (l) => l.textContent ?? '').join('\n'),
  );

async function typeInto(page: Page, channel: 'k1' | 'k2', text: string) {
  await page.click(`.vq-editor-column[data-channel="${channel}"] .cm-content`);
  await page.keyboard.type(text);
}

const counter = (page: Page) => page.textContent('.vq-find-panel .vq-find-counter');

async function expectCounter(page: Page, text: string) {
  await page.waitForFunction((t) => document.querySelector('.vq-find-panel .vq-find-counter')?.textContent === t, text, { timeout: 5000 });
}

/** The channel whose editor holds the focus and the text selected in it. */
const selection = (page: Page) =>
  page.evaluate(() => {
    const column = document.activeElement?.closest('.vq-editor-column') as HTMLElement | null;
    return { channel: column?.dataset.channel ?? null, text: document.getSelection()?.toString() ?? '' };
  });

async function openFind(page: Page) {
  await page.click('[data-tool="find"]');
  await page.waitForSelector('.vq-find-panel .vq-find-query');
}

describe('find and replace', () => {
  it('steps from K1\'s second match to K2\'s first and back, replacing in the current match\'s channel', async () => {
    const { page, errors } = await openWorkspace();
    await typeInto(page, 'k1', 'G0 X1 G0 X2');
    await typeInto(page, 'k2', 'G0 Z1 G0 Z2 G0 Z3');
    await openFind(page);
    await page.fill('.vq-find-panel .vq-find-query', 'g0');
    await expectCounter(page, 'K1 — 1 / 5');

    await page.keyboard.press('Enter');
    await expectCounter(page, 'K1 — 2 / 5');
    await page.keyboard.press('Enter');
    await expectCounter(page, 'K2 — 3 / 5');
    await page.waitForFunction(() => document.activeElement?.closest('.vq-editor-column[data-channel="k2"]'));
    expect(await selection(page)).toEqual({ channel: 'k2', text: 'G0' });
    // Enter went to the panel, not into the editor as a line break.
    expect(await editorText(page, 'k2')).toBe('G0 Z1 G0 Z2 G0 Z3');

    await page.keyboard.press('Shift+Enter');
    await expectCounter(page, 'K1 — 2 / 5');
    await page.keyboard.press('Enter');
    await expectCounter(page, 'K2 — 3 / 5');

    // Replace acts on K2's first match, where the current match is.
    await page.fill('.vq-find-panel .vq-find-replacement', 'G00');
    await page.click('.vq-find-panel [data-action="replace"]');
    await page.waitForFunction(() => document.querySelector('.vq-editor-column[data-channel="k2"] .cm-line')?.textContent === 'G00 Z1 G0 Z2 G0 Z3');
    expect(await editorText(page, 'k1')).toBe('G0 X1 G0 X2');

    // Whole word leaves G00 alone; replace all counts per channel.
    await page.click('.vq-find-panel [data-option="wholeWord"]');
    await expectCounter(page, 'K2 — 3 / 4');
    await page.fill('.vq-find-panel .vq-find-replacement', 'G1');
    await page.click('.vq-find-panel [data-action="replace-all"]');
    await page.waitForSelector('.vq-find-panel .vq-find-status');
    expect(await page.textContent('.vq-find-panel .vq-find-status')).toBe('Nahradených: 4 (K1: 2, K2: 2)');
    await page.waitForFunction(() => document.querySelector('.vq-editor-column[data-channel="k2"] .cm-line')?.textContent === 'G00 Z1 G1 Z2 G1 Z3');
    expect(await editorText(page, 'k1')).toBe('G1 X1 G1 X2');
    expect(await counter(page)).toBe('Žiadne zhody');

    await page.keyboard.press('Escape');
    await page.waitForSelector('.vq-find-panel', { state: 'detached' });
    expect(errors).toEqual([]);
  });

  it('opens from the keys without the replace row for Ctrl+F and with it for Ctrl+H, the query focused', async () => {
    const { page } = await openWorkspace();
    await page.click('.vq-editor-column[data-channel="k1"] .cm-content');
    await page.keyboard.press('Control+F');
    await page.waitForSelector('.vq-find-panel .vq-find-query');
    expect(await page.$('.vq-find-panel .vq-find-replacement')).toBeNull();
    expect(await page.evaluate(() => document.activeElement?.classList.contains('vq-find-query'))).toBe(true);
    expect(await counter(page)).toBe('—');
    await page.keyboard.press('Control+H');
    await page.waitForSelector('.vq-find-panel .vq-find-replacement');
    // The toolbar item closes the open panel.
    await page.click('[data-tool="find"]');
    await page.waitForSelector('.vq-find-panel', { state: 'detached' });
  });

  it('searches K1 alone in one-channel mode, counting without a channel name, and reports the bare count', async () => {
    const { page } = await openWorkspace(false);
    await typeInto(page, 'k1', 'G0 X1 G0 X2');
    await openFind(page);
    expect(await page.$('.vq-find-panel .vq-find-scope')).toBeNull();
    await page.fill('.vq-find-panel .vq-find-query', 'G0');
    await expectCounter(page, '1 / 2');
    await page.fill('.vq-find-panel .vq-find-replacement', 'G1');
    await page.click('.vq-find-panel [data-action="replace-all"]');
    await page.waitForSelector('.vq-find-panel .vq-find-status');
    expect(await page.textContent('.vq-find-panel .vq-find-status')).toBe('2');
    expect(await editorText(page, 'k1')).toBe('G1 X1 G1 X2');
  });

  it('stops an expression with exponential backtracking in the worker while the page answers', async () => {
    const { page, errors } = await openWorkspace();
    await typeInto(page, 'k1', 'a'.repeat(32) + 'b');
    await openFind(page);
    await page.click('.vq-find-panel [data-option="useRegex"]');
    await page.fill('.vq-find-panel .vq-find-query', '(a+)+$');
    // The page's own thread is free while the worker runs the expression.
    const started = Date.now();
    expect(await page.evaluate(() => 1 + 1)).toBe(2);
    expect(Date.now() - started).toBeLessThan(1000);
    await page.waitForSelector('.vq-find-panel .vq-find-note', { timeout: 10000 });
    expect(await page.textContent('.vq-find-panel .vq-find-note')).toContain('Hľadanie zastavené');
    // A quick search after it gets a fresh worker.
    await page.fill('.vq-find-panel .vq-find-query', 'a+b');
    await expectCounter(page, 'K1 — 1 / 1');
    expect(errors).toEqual([]);
  });

  it('keeps only the first matches of a pattern that matches everywhere, and says so', async () => {
    const { page, errors } = await openWorkspace();
    await page.evaluate(() => {
      // A long line without typing it: the editor's own input path.
      const el = document.querySelector('.vq-editor-column[data-channel="k1"] .cm-content') as HTMLElement;
      el.focus();
      document.execCommand('insertText', false, 'G1 Z1 '.repeat(2000));
    });
    await openFind(page);
    await page.click('.vq-find-panel [data-option="useRegex"]');
    await page.fill('.vq-find-panel .vq-find-query', 'x*');
    // K1 stops at the limit; K2's empty text has its one empty match.
    await expectCounter(page, 'K1 — 1 / 10001');
    expect(await page.textContent('.vq-find-panel .vq-find-note')).toContain('10000');
    expect(errors).toEqual([]);
  });
});
