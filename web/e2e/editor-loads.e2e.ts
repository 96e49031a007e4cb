// Loading a file into an editor in the served main window: the load starts a
// fresh history, so undo never brings back another file's text (nor does a
// save write it into this file), and the caret, selection and sideways
// scroll of the previous text do not survive it.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, openPage } from './browser';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const ONE_CHANNEL = JSON.stringify({ mode: '1-channel', cncDialect: 'fanuc' });

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

type Picked = { name: string; content: string };

/** `files`: what the open picker hands out, in order; every handle records what is written through it. */
async function openWorkspace(files: Picked[]) {
  const watched = await openPage(browser, '/index.html', async (page) => {
    await page.addInitScript(
      ([k, v, files]) => {
        localStorage.setItem(k as string, v as string);
        const queue = [...(files as Picked[])];
        const w = window as unknown as { __written: Record<string, string[]>; showOpenFilePicker: unknown };
        w.__written = {};
        w.showOpenFilePicker = async () => {
          const f = queue.shift();
          if (!f) throw new DOMException('no file', 'AbortError');
          return [{
            name: f.name,
            getFile: async () => new File([f.content], f.name),
            createWritable: async () => {
              let text = '';
              return {
                write: async (t: string) => void (text += t),
                close: async () => void (w.__written[f.name] ??= []).push(text),
              };
            },
          }];
        };
      },
      [CONFIG_KEY, ONE_CHANNEL, files] as const,
    );
  });
  await watched.page.waitForSelector('.vq-workspace[data-two-channel="false"] .vq-editor-column .cm-content');
  return watched;
}

const EDITOR = '.vq-editor-column[data-channel="k1"]';
const BAR = '.vq-file-bar[data-channel="k1"]';

const editorText = (page: Page) =>
  page.$eval(`${EDITOR} .cm-content`, (el) => Array.from(el.querySelectorAll('.cm-line'), (l) => l.textContent ?? '').join('\n'));

async function load(page: Page, firstLine: string) {
  await page.click(`${BAR} [data-action="load"]`);
  await page.waitForFunction(
    ([sel, line]) => document.querySelector(`${sel} .cm-line`)?.textContent === line,
    [EDITOR, firstLine] as const,
    { timeout: 5000 },
  );
}

const A = { name: 'A.nc', content: 'G0 X10 Z2\nG1 Z-10 F0.2\n' };
const B = { name: 'B.nc', content: 'G0 X30 Z5\nG1 Z-30 F0.1\n' };

describe('loading a file', () => {
  it('starts a fresh history: undo keeps the loaded text and Overwrite writes only that file', async () => {
    const { page, errors } = await openWorkspace([A, B]);
    await load(page, 'G0 X10 Z2');
    await load(page, 'G0 X30 Z5');
    await page.click(`${EDITOR} .cm-content`);
    await page.keyboard.press('Control+Z');
    await page.keyboard.press('Control+Z');
    await page.click(`${BAR} [data-action="undo"]`);
    expect(await editorText(page)).toBe('G0 X30 Z5\nG1 Z-30 F0.1\n');
    expect(await page.textContent(`${EDITOR} [title="B.nc"]`)).toBe('B.nc');

    // An edit after the load is undone back to the loaded text, not further.
    await page.keyboard.press('Control+End');
    await page.keyboard.type('M30');
    await page.keyboard.press('Control+Z');
    await page.keyboard.press('Control+Z');
    expect(await editorText(page)).toBe(B.content);

    await page.click(`${BAR} [data-action="overwrite"]`);
    await page.waitForFunction(() => Object.keys((window as unknown as { __written: object }).__written).length > 0);
    expect(await page.evaluate(() => (window as unknown as { __written: object }).__written)).toEqual({ 'B.nc': [B.content] });

    // New starts afresh too.
    await page.click(`${BAR} [data-action="new"]`);
    await page.click(`${EDITOR} .cm-content`);
    await page.keyboard.press('Control+Z');
    expect(await editorText(page)).toBe('');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('puts the caret at line 1 with no selection and no sideways scroll', async () => {
    // Two long programs, each with a line wider than the editor.
    const program = (x: string) =>
      Array.from({ length: 50 }, (_, i) => `G1 X${x}${i} Z-1${i === 39 ? ` (${'long comment '.repeat(30)})` : ''}`).join('\n');
    const second = program('2');
    const { page, errors } = await openWorkspace([{ name: 'one.nc', content: program('1') }, { name: 'two.nc', content: second }]);
    await load(page, 'G1 X10 Z-1');
    // Lines 36 to 40 selected, the last one to its far end.
    await page.click(`${EDITOR} .cm-content`);
    await page.keyboard.press('Control+Home');
    for (let i = 0; i < 35; i++) await page.keyboard.press('ArrowDown');
    for (let i = 0; i < 4; i++) await page.keyboard.press('Shift+ArrowDown');
    await page.keyboard.press('Shift+End');
    expect(await page.$eval(`${EDITOR} .cm-scroller`, (el) => el.scrollLeft)).toBeGreaterThan(0);

    await load(page, 'G1 X20 Z-1');
    expect(await page.$eval(`${EDITOR} .cm-scroller`, (el) => ({ left: el.scrollLeft, top: el.scrollTop }))).toEqual({ left: 0, top: 0 });
    const openers = { renumber: ['button[data-action="misc"]', '[data-menu="misc"] [data-entry="renumber"]'], translate: ['[data-tool="offset"]'] };
    for (const [dialog, clicks] of Object.entries(openers)) {
      for (const c of clicks) await page.click(c);
      await page.waitForSelector(`[data-dialog="${dialog}"]`);
      expect(await page.isChecked(`[data-dialog="${dialog}"] [data-option="selectionOnly"]`)).toBe(false);
      await page.click(`[data-dialog="${dialog}"] [data-action="close"]`);
      await page.waitForSelector(`[data-dialog="${dialog}"]`, { state: 'detached' });
    }
    // Typed at the caret the editor had after the load (the redo button gives it the focus and moves nothing).
    await page.click(`${BAR} [data-action="redo"]`);
    await page.keyboard.type(';');
    expect(await page.textContent(`${EDITOR} .cm-line`)).toBe(';G1 X20 Z-1');
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
