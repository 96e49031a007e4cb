// The text tools in the served main window: the offset dialog following a
// K2 selection with one undo step, renumbering both channels, the compare
// view before and after a file is loaded, and the formatter's undo caret.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, openPage } from './browser';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const TWO_CHANNELS = JSON.stringify({ mode: '2-channel', cncDialect: 'fanuc' });
const ONE_CHANNEL = JSON.stringify({ mode: '1-channel', cncDialect: 'fanuc' });
const SIEMENS = JSON.stringify({ mode: '1-channel', cncDialect: 'siemens' });

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

/** `files`: what the page's file picker hands out, in order. */
async function openWorkspace(twoChannels: boolean, files: { name: string; content: string }[] = [], config?: string) {
  const watched = await openPage(browser, '/index.html', async (page) => {
    await page.addInitScript(
      ([k, v, files]) => {
        localStorage.setItem(k as string, v as string);
        const queue = [...(files as { name: string; content: string }[])];
        (window as unknown as { showOpenFilePicker: unknown }).showOpenFilePicker = async () => {
          const f = queue.shift();
          if (!f) throw new DOMException('no file', 'AbortError');
          return [{ name: f.name, getFile: async () => new File([f.content], f.name) }];
        };
      },
      [CONFIG_KEY, config ?? (twoChannels ? TWO_CHANNELS : ONE_CHANNEL), files] as const,
    );
  });
  await watched.page.waitForSelector(`.vq-workspace[data-two-channel="${twoChannels}"] .vq-editor-column .cm-content`);
  return watched;
}

const editor = (channel: 'k1' | 'k2') => `.vq-editor-column[data-channel="${channel}"] .cm-content`;

const editorText = (page: Page, channel: 'k1' | 'k2') =>
  page.$eval(editor(channel), (el) => Array.from(el.querySelectorAll('.cm-line'), (l) => l.textContent ?? '').join('\n'));

async function expectText(page: Page, channel: 'k1' | 'k2', text: string) {
  await page.waitForFunction(
    ([sel, t]) => Array.from(document.querySelectorAll(`${sel} .cm-line`), (l) => l.textContent ?? '').join('\n') === t,
    [editor(channel), text] as const,
    { timeout: 5000 },
  );
}

async function typeInto(page: Page, channel: 'k1' | 'k2', lines: string[]) {
  await page.click(editor(channel));
  for (const [i, line] of lines.entries()) {
    if (i > 0) await page.keyboard.press('Enter');
    await page.keyboard.type(line);
  }
}

async function fromMisc(page: Page, entry: string) {
  await page.click('button[data-action="misc"]');
  await page.click(`[data-menu="misc"] [data-entry="${entry}"]`);
}

describe('text tools', () => {
  it('switches the offset dialog to K2 for a K2 selection, shifts only K2 and undoes in one step', async () => {
    const { page, errors } = await openWorkspace(true);
    await typeInto(page, 'k1', ['G1 X10 Z0']);
    await typeInto(page, 'k2', ['G0 X50 Z2', 'G1 X40 Z-20']);
    await page.keyboard.press('Control+A');
    await page.click('[data-tool="offset"]');
    const dialog = '[data-dialog="translate"]';
    await page.waitForSelector(dialog);
    expect(await page.isChecked(`${dialog} [data-option="translate-channel-K2"]`)).toBe(true);
    expect(await page.isChecked(`${dialog} [data-option="selectionOnly"]`)).toBe(true);
    expect(await page.evaluate(() => localStorage.getItem('translate_channel'))).toBe('K2');

    await page.fill(`${dialog} [data-field="x"]`, '10');
    await page.fill(`${dialog} [data-field="z"]`, '-5');
    expect(await page.textContent(`${dialog} [data-role="summary"]`)).toBe('X: +10 mm (⌀)\u00a0·\u00a0Z: -5 mm');
    await page.click(`${dialog} [data-action="apply"]`);
    await page.waitForSelector(dialog, { state: 'detached' });
    await expectText(page, 'k2', 'G0 X60. Z-3.\nG1 X50. Z-25.');
    expect(await editorText(page, 'k1')).toBe('G1 X10 Z0');
    expect(await page.evaluate(() => localStorage.getItem('translate_offset_x'))).toBe('10');

    await page.click(editor('k2'));
    await page.keyboard.press('Control+Z');
    await expectText(page, 'k2', 'G0 X50 Z2\nG1 X40 Z-20');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('renumbers both channels by default in two-channel mode', async () => {
    const { page, errors } = await openWorkspace(true);
    await typeInto(page, 'k1', ['G0 X1', 'G1 X2']);
    await typeInto(page, 'k2', ['G0 Z1']);
    await fromMisc(page, 'renumber');
    const dialog = '[data-dialog="renumber"]';
    await page.waitForSelector(dialog);
    expect(await page.isChecked(`${dialog} [data-option="tool-channel-BOTH"]`)).toBe(true);
    await page.click(`${dialog} [data-action="apply"]`);
    await page.waitForSelector(dialog, { state: 'detached' });
    await expectText(page, 'k1', 'N10 G0 X1\nN20 G1 X2');
    await expectText(page, 'k2', 'N10 G0 Z1');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('removes all spaces of a Siemens program but the ones between words, and refuses what would move differently', async () => {
    const { page, errors } = await openWorkspace(false, [], SIEMENS);
    const removeAll = async () => {
      await fromMisc(page, 'removeSpaces');
      const dialog = '[data-dialog="remove-spaces"]';
      await page.waitForSelector(dialog);
      await page.click(`${dialog} [data-option="spaces-mode-all"]`);
      await page.click(`${dialog} [data-action="apply"]`);
      await page.waitForSelector(dialog, { state: 'detached' });
    };
    await typeInto(page, 'k1', ['DEF REAL  A', 'G0 X40  Z5', 'GOTOF  END', 'END:', 'G1 X = IC(2) F0.2']);
    await removeAll();
    await expectText(page, 'k1', 'DEF REAL A\nG0 X40 Z5\nGOTOF END\nEND:\nG1 X=IC(2)F0.2');
    // "X2 = 5" is X2 with its blanks and the second channel's axis without.
    await page.click(editor('k1'));
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('G1  X2 = 5 Z-3');
    const before = await editorText(page, 'k1');
    await removeAll();
    await page.waitForSelector('.vq-toast');
    expect(await page.textContent('.vq-toast')).toContain('Medzery sa neodstránili: bez nich by sa program od riadku 6 pohyboval inak.');
    expect(await editorText(page, 'k1')).toBe(before);
    if (process.env.VQ_SHOT) await page.screenshot({ path: process.env.VQ_SHOT });
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('keeps the compare modes disabled until a file is read, then shows the differences', async () => {
    const files = [
      { name: 'bad.nc', content: 'G1\u0000X5' },
      { name: 'other.nc', content: 'N10 G0 X50\r\nN20 G1 X40\r\nN30 M30\r\n' },
    ];
    const { page, errors } = await openWorkspace(false, files);
    await typeInto(page, 'k1', ['N10 G0 X50', 'N20 G1 X45', 'N30 M30']);
    await fromMisc(page, 'compare');
    await page.waitForSelector('.vq-compare-dialog');
    expect(await page.isDisabled('.vq-compare-dialog [data-action="mode-text"]')).toBe(true);
    expect(await page.isDisabled('.vq-compare-dialog [data-action="mode-path"]')).toBe(true);
    expect(await page.textContent('[data-role="load-prompt"]')).toBe('Load a file to compare against the current K1 program');

    // A binary file gets a message and no diff.
    await page.click('.vq-compare-dialog [data-action="load"]');
    await page.waitForSelector('[data-role="compare-message"]');
    expect(await page.isDisabled('.vq-compare-dialog [data-action="mode-text"]')).toBe(true);

    await page.click('.vq-compare-dialog [data-action="load"]');
    await page.waitForSelector('.vq-diff-view');
    expect(await page.isDisabled('.vq-compare-dialog [data-action="mode-path"]')).toBe(false);
    expect(await page.textContent('.vq-compare-dialog [data-action="load"]')).toBe('↻ Change file');
    // CR LF ends make no difference; one line changed.
    expect(await page.$$eval('.vq-diff-pane[data-side="left"] [data-kind]', (els) => els.map((e) => e.getAttribute('data-kind')))).toEqual([
      'unchanged', 'modified', 'unchanged',
    ]);
    expect(await page.textContent('.vq-diff-legend')).toBe('0 removed0 added1 modified');
    expect(await page.$$eval('.vq-diff-pane[data-side="right"] [data-span="added"]', (els) => els.map((e) => e.textContent))).toEqual(['5']);

    await page.click('.vq-compare-dialog [data-action="mode-path"]');
    await page.waitForSelector('[data-role="path-pane"] canvas');
    expect(await page.$$eval('[data-role="path-pane"]', (els) => els.length)).toBe(2);
    await page.click('.vq-compare-dialog [data-action="close"]');
    await page.waitForSelector('.vq-compare-overlay', { state: 'detached' });
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('puts the caret at the start when the formatted text is undone', async () => {
    const { page, errors } = await openWorkspace(false);
    await typeInto(page, 'k1', ['g1x5', 'g0z1']);
    await fromMisc(page, 'beautify');
    const dialog = '[data-dialog="formatter"]';
    await page.waitForSelector(dialog);
    await page.click(`${dialog} [data-action="apply"]`);
    await expectText(page, 'k1', 'G1 X5.000\nG0 Z1.000');
    await page.click(editor('k1'));
    await page.keyboard.press('End');
    await page.keyboard.press('Control+Z');
    await expectText(page, 'k1', 'g1x5\ng0z1');
    // The caret goes to the start in a task after the undo's own.
    await page.waitForFunction(() => {
      const s = window.getSelection();
      return !!s && s.anchorOffset === 0 && !!s.anchorNode?.textContent?.startsWith('g1');
    });
    await page.keyboard.type('Q');
    await expectText(page, 'k1', 'Qg1x5\ng0z1');
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
