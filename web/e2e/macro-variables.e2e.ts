// The macro variables panel in the served main window: a program's own value
// listed with its source, Apply making it the user value the interpreter
// keeps using, and a subprogram file's values labelled as its own.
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

async function openWorkspace() {
  const watched = await openPage(browser, '/index.html');
  await watched.page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  await watched.page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
  return watched;
}

async function replaceProgram(page: Page, text: string) {
  await page.click('.vq-editor-column[data-channel="k1"] .cm-content');
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
}

/** Waits until K1's last final move ends at radius `x`. */
const lastRadiusBecomes = (page: Page, x: number) =>
  page.waitForFunction(
    (x) => {
      const core = (window as unknown as { __velquorCore: { call(n: string, a: unknown[]): unknown } }).__velquorCore;
      const moves = core.call('pipelineMoves', [1, 0]) as { to: { x: number } }[];
      return moves.at(-1)?.to.x === x;
    },
    x,
    { timeout: 5000 },
  );

const rows = (page: Page) =>
  page.$$eval('.vq-macro-panel .vq-macro-row', (els) =>
    els.map((el) => {
      const input = el.querySelector('input') as HTMLInputElement;
      const label = el.querySelector('.vq-macro-source') as HTMLElement | null;
      return `#${(el as HTMLElement).dataset.number}=${input.value} ${label?.dataset.source ?? '-'}`;
    }),
  );

describe('macro variables panel', () => {
  it('applies the program\'s own value as the user value, which outlives an edit of the program', async () => {
    const { page, errors } = await openWorkspace();
    await replaceProgram(page, 'T0101\n#1=5\nG0 X0 Z2\nG1 X#1 Z-10 F0.1');
    await lastRadiusBecomes(page, 2.5);
    await page.click('[data-tool="variables"]');
    await page.waitForSelector('.vq-macro-panel .vq-macro-row');
    await expect.poll(() => rows(page), { timeout: 5000 }).toEqual(['#1=5 fromCode']);
    await page.click('.vq-macro-panel [data-action="apply"]');

    await replaceProgram(page, 'T0101\n#1=7\nG0 X0 Z2\nG1 X#1 Z-10 F0.1');
    // The row keeps the applied value; the program's new one is not taken.
    await page.waitForTimeout(800);
    await expect.poll(() => rows(page), { timeout: 5000 }).toEqual(['#1=5 fromCode']);
    await lastRadiusBecomes(page, 2.5);

    // A changed and applied row wins over the program.
    await page.fill('.vq-macro-panel .vq-macro-row input', '12mm');
    await page.click('.vq-macro-panel [data-action="apply"]');
    await lastRadiusBecomes(page, 6);
    expect(errors).toEqual([]);
  });

  it('lists a subprogram file\'s values as its own and adds variables to both channels\' fields', async () => {
    const { page, errors } = await openWorkspace();
    await replaceProgram(page, 'T0101\nG1 X#20 Z-5 F0.1');
    await page.waitForTimeout(500);
    await page.click('[data-tool="variables"]');
    await page.waitForSelector('.vq-macro-panel .vq-macro-row');
    await expect.poll(() => rows(page), { timeout: 5000 }).toEqual(['#20= -']);
    // The chooser's answer, as the file dialog gives it.
    await page.$eval(
      '.vq-macro-panel .vq-macro-chooser input[type="file"]',
      (el, text) => {
        const dt = new DataTransfer();
        dt.items.add(new File([text], 'sub.nc', { type: 'text/plain' }));
        (el as HTMLInputElement).files = dt.files;
        el.dispatchEvent(new Event('change', { bubbles: true }));
      },
      '#20=4\n(#21=2)\n',
    );
    await page.waitForFunction(() => document.querySelectorAll('.vq-macro-panel .vq-macro-row').length === 2);
    // The row's field takes its value a render after the row appears.
    await expect.poll(() => rows(page), { timeout: 5000 }).toEqual(['#20=4 fromSubprogram', '#21=2 fromSubprogram']);
    expect(await page.textContent('.vq-macro-panel .vq-macro-chooser')).toContain('sub.nc');

    await page.fill('.vq-macro-panel [data-field="number"]', '10');
    await page.fill('.vq-macro-panel [data-field="value"]', '2.5');
    await page.press('.vq-macro-panel [data-field="value"]', 'Enter');
    await expect.poll(() => rows(page), { timeout: 5000 }).toEqual(['#10=2.5 -', '#20=4 fromSubprogram', '#21=2 fromSubprogram']);
    expect(await page.inputValue('.vq-macro-panel [data-field="number"]')).toBe('');

    // Removing the file drops its numbers, and the fields start afresh.
    await page.click('.vq-macro-panel [data-action="remove-file"]');
    await page.waitForFunction(() => document.querySelectorAll('.vq-macro-panel .vq-macro-row').length === 1);
    await expect.poll(() => rows(page), { timeout: 5000 }).toEqual(['#20= -']);
    expect(errors).toEqual([]);
  });
});
