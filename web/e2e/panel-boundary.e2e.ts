// A tool window whose rendering throws shows why in its place and takes
// nothing else with it: the typed programs, the lathe view and the other
// tool windows stay, and the window opens again once its cause is gone.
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

const PROGRAM = 'T0101\nG0 X40 Z5\nG1 Z-20 F0.2\nG2 X60 Z-30 I10 K0\nM30';

// The module refuses one export, as a module that ran out of memory refuses
// every call afterwards.
const refuse = (page: Page, name: string | null) =>
  page.evaluate((name) => {
    type Mod = { _vq_call(n: number, a: number): number; UTF8ToString(p: number): string; __call?: Mod['_vq_call'] };
    const mod = (window as unknown as { __velquorCore: { module: Mod } }).__velquorCore.module;
    mod.__call ??= mod._vq_call;
    const call = mod.__call;
    mod._vq_call = name === null ? call : (n, a) => {
      if (mod.UTF8ToString(n) === name) throw new Error(`${name} refused`);
      return call(n, a);
    };
  }, name);

async function fromMisc(page: Page, entry: string) {
  await page.click('button[data-action="misc"]');
  await page.click(`[data-menu="misc"] [data-entry="${entry}"]`);
}
const k1Text = (page: Page) => page.$eval('.vq-editor-column[data-channel="k1"] .cm-content', (e) => (e as HTMLElement).innerText.trim());
const cyanPixels = (page: Page) =>
  page.$eval('.vq-view-area canvas', (c) => {
    const data = (c as HTMLCanvasElement).getContext('2d')!.getImageData(0, 0, (c as HTMLCanvasElement).width, (c as HTMLCanvasElement).height).data;
    let n = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] < 90 && data[i + 1] > 170 && data[i + 2] > 190) n++;
    return n;
  });

// Tool windows with the export their rendering calls: a side panel, and a
// report over the window mounted as part of its mode's fragment.
const WINDOWS: {
  name: string; refused: string; shown: string; open(page: Page): Promise<void>; close(page: Page): Promise<void>;
}[] = [
  {
    name: 'statistics', refused: 'pipelineStats', shown: '[data-panel="statistics"]',
    open: (page) => fromMisc(page, 'statistics'),
    close: (page) => fromMisc(page, 'statistics'),
  },
  {
    name: 'cost-analysis', refused: 'pipelineProgramSetupData', shown: '[data-report="cost"]',
    open: async (page) => {
      await fromMisc(page, 'cost-mode');
      await page.click('[data-banner="cost"] [data-action="report"]');
    },
    close: (page) => fromMisc(page, 'cost-mode'),
  },
];

describe('tool window boundary', () => {
  it.each(WINDOWS)('shows a failing $name window in its place and keeps the programs, the view and the other windows', async (w) => {
    const { page, errors } = await openPage(browser, '/index.html', async (p) => {
      await p.addInitScript(() => localStorage.setItem('onboarding-cost-analysis-mode-seen', 'true'));
    });
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.locator('.vq-editor-column[data-channel="k1"] .cm-content').click();
    await page.keyboard.insertText(PROGRAM);
    await page.waitForSelector('.vq-view-area canvas');
    await page.waitForTimeout(900);
    const text = await k1Text(page);
    expect(await cyanPixels(page)).toBeGreaterThan(200);

    await refuse(page, w.refused);
    await w.open(page);
    const note = page.locator(`[data-panel-failed="${w.name}"]`);
    await note.waitFor();
    expect(await note.textContent()).toContain(`${w.refused} refused`);
    expect(await page.$(w.shown)).toBeNull();
    expect(errors.filter((e) => e.includes(`[${w.name}] panel failed`))).toHaveLength(1);

    // Everything else goes on: the program, its drawing, typing, another tool window.
    expect(await k1Text(page)).toBe(text);
    expect(await cyanPixels(page)).toBeGreaterThan(200);
    await page.locator('.vq-editor-column[data-channel="k1"] .cm-content').click();
    await page.keyboard.press('Control+End');
    await page.keyboard.insertText('\n(done)');
    await page.waitForTimeout(300);
    expect(await k1Text(page)).toContain('(done)');
    await page.click('[data-tool="find"]');
    await page.waitForSelector('.vq-find-panel');

    // Closed and opened again with the module answering, the window is back.
    await refuse(page, null);
    await w.close(page);
    await note.waitFor({ state: 'detached' });
    await w.open(page);
    await page.waitForSelector(w.shown);
  });
});
