// The cost analysis mode as served: refused while optimise mode is on, its
// introduction and the stored "don't show" choice, the cost report without
// cost inputs, the printout through the hidden frame (timing, page size) and
// the optimise report's workbook as a download.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, openPage } from './browser';
import { expectFramePrint, framePresent, printedDocuments, printedPageSizes, stubFramePrint } from './print-frame';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const ONE_CHANNEL = JSON.stringify({ mode: '1-channel', cncDialect: 'fanuc' });
const COST_SEEN = 'onboarding-cost-analysis-mode-seen';
const OPTIMIZE_SEEN = 'onboarding-optimize-mode-seen';
const PROGRAM = ['O2000', 'T0101', 'G0 X50 Z5', 'G1 Z-20 F0.25 S1000', 'T0202', 'G0 X60 Z5', 'G1 Z-20 F0.2 S1000'].join('\n');

let browser: Browser;
let work: string;
beforeAll(async () => {
  browser = await launchBrowser();
  work = mkdtempSync(join(tmpdir(), 'vq-cost-'));
});
afterAll(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

async function openWorkspace(seen: string[] = []): Promise<{ page: Page; errors: string[] }> {
  const watched = await openPage(browser, '/index.html', async (page) => {
    await page.addInitScript(([k, v, keys]) => {
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem(k as string, v as string);
      localStorage.setItem('lang', 'en');
      for (const key of keys as string[]) localStorage.setItem(key, 'true');
    }, [CONFIG_KEY, ONE_CHANNEL, seen] as const);
  });
  await watched.page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  return watched;
}

async function typeInto(page: Page, channel: 'k1' | 'k2', text: string) {
  await page.click(`.vq-editor-column[data-channel="${channel}"] .cm-content`);
  await page.keyboard.type(text);
}

async function miscEntry(page: Page, id: string) {
  await page.click('button[data-action="misc"]');
  await page.click(`[data-menu="misc"] [data-entry="${id}"]`);
}

const stored = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);

describe('cost analysis mode', () => {
  it('is refused while optimise mode is on', async () => {
    const { page, errors } = await openWorkspace([OPTIMIZE_SEEN]);
    await miscEntry(page, 'optimize-mode');
    await page.waitForSelector('[data-banner="optimize"]');
    await page.click('button[data-action="misc"]');
    const entry = await page.$eval('[data-menu="misc"] [data-entry="cost-mode"]', (b) => ({
      disabled: (b as HTMLButtonElement).disabled,
      title: b.getAttribute('title'),
    }));
    expect(entry).toEqual({ disabled: true, title: 'Not available while Optimize Mode is on' });
    expect(await page.$('[data-banner="cost"]')).toBeNull();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('stores the introduction choice from the backdrop as from the button, and asks again without it', async () => {
    const { page, errors } = await openWorkspace();
    await miscEntry(page, 'cost-mode');
    await page.waitForSelector('[data-onboarding="cost"]');
    await page.click('[data-onboarding="cost"] [data-action="got-it"]');
    expect(await stored(page, COST_SEEN)).toBeNull();
    await page.click('[data-banner="cost"] [data-action="exit"]');

    await miscEntry(page, 'cost-mode');
    await page.waitForSelector('[data-onboarding="cost"]');
    await page.check('[data-onboarding="cost"] [data-field="dont-show"]');
    await page.mouse.click(5, 5); // the backdrop
    await page.waitForSelector('[data-onboarding="cost"]', { state: 'detached' });
    expect(await stored(page, COST_SEEN)).toBe('true');
    await page.click('[data-banner="cost"] [data-action="exit"]');
    await miscEntry(page, 'cost-mode');
    await page.waitForSelector('[data-banner="cost"]');
    expect(await page.$('[data-onboarding="cost"]')).toBeNull();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('shows times, dashes and the fill banner without cost inputs, and prints through the frame', async () => {
    const { page, errors } = await openWorkspace([COST_SEEN]);
    await typeInto(page, 'k1', PROGRAM);
    await miscEntry(page, 'cost-mode');
    await page.waitForTimeout(800); // the program is interpreted after the typing stops
    await page.click('[data-banner="cost"] [data-action="report"]');
    await page.waitForSelector('[data-report="cost"]');
    expect(await page.textContent('[data-banner="fill-costs"]')).toBe('Fill in the cost fields in the Setup Sheet to see costs.');
    const rows = await page.$$eval('[data-table="tools"] tbody tr', (trs) => trs.map((tr) => Array.from(tr.children, (td) => td.textContent)));
    expect(rows.map((r) => r[0])).toEqual(['T0101', 'T0202']);
    for (const r of rows) {
      expect(r[1]).toMatch(/^\d+:\d\d\.\d$/);
      expect(r.slice(2)).toEqual(['—', '—', '—', '—']);
    }

    await stubFramePrint(page);
    for (const landscape of [true, false]) {
      if (!landscape) await page.uncheck('[data-report="cost"] [data-field="landscape"]');
      await expectFramePrint(page, () => page.click('[data-report="cost"] [data-action="print"]'));
    }
    // The frame outlives a dialog that is still open and goes when it closes.
    await page.evaluate(() => ((window as unknown as { holdDialog: boolean }).holdDialog = true));
    await page.click('[data-report="cost"] [data-action="print"]');
    await page.clock.runFor(400 + 4000 + 1000);
    expect(await framePresent(page)).toBe(true);
    await page.evaluate(() => document.querySelector<HTMLIFrameElement>('body > iframe')!.contentWindow!.dispatchEvent(new Event('afterprint')));
    expect(await framePresent(page)).toBe(false);

    const printed = (await printedDocuments(page)).slice(0, 2);
    expect(printed[0]).toContain('Cost Analysis Report — O2000');
    // The captured documents as the print dialog lays them out.
    expect(await printedPageSizes(page, printed, work, 'cost')).toEqual(['842x595', '595x842']);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

describe('optimise report workbook', () => {
  it('comes as a download outside the shell', async () => {
    const { page, errors } = await openWorkspace([OPTIMIZE_SEEN]);
    await typeInto(page, 'k1', PROGRAM);
    await miscEntry(page, 'optimize-mode');
    await typeInto(page, 'k2', PROGRAM.replace('F0.25', 'F0.2'));
    await page.waitForTimeout(800);
    await page.click('[data-banner="optimize"] [data-action="report"]');
    await page.waitForSelector('[data-panel="optimize-report"]');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-panel="optimize-report"] [data-action="export-excel"]')]);
    expect(download.suggestedFilename()).toBe('O2000_optimize_report.xlsx');
    const file = join(work, 'report.xlsx');
    await download.saveAs(file);
    expect(readFileSync(file).subarray(0, 4)).toEqual(Buffer.from([0x50, 0x4b, 0x03, 0x04]));
    expect(execFileSync('unzip', ['-t', file]).toString()).toContain('No errors detected');
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
