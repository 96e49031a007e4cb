// The setup sheet hand-over as the main window writes it: the record comes
// from the core over the moves the pipeline holds, and carries the texts,
// both channels' moves and the sync pairs of two programs.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { callCore, dropFile, launchBrowser, openPage } from './browser';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const TWO_CHANNELS = JSON.stringify({ mode: '2-channel', cncDialect: 'fanuc' });
const K1 = ['O3000 (FLANGE)', 'T0101 (ROUGH)', 'G96 S180', 'G0 X50 Z5', 'M100', 'G1 Z-20 F0.25', 'G2 X60 Z-25 R5', 'T0202', 'G0 X70 Z5', 'G1 Z-10 F0.1', 'M30'].join('\n');
const K2 = ['T0303', 'G0 X30 Z5', 'M100', 'G1 Z-8 F0.1 S600', 'G4 P300', 'M30'].join('\n');

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

describe('setup sheet hand-over from the main window', () => {
  it('writes both programs with the moves and sync pairs the workspace shows', async () => {
    const { page, errors } = await openPage(browser, '/index.html', async (p) => {
      await p.addInitScript(([k, v]) => localStorage.setItem(k, v), [CONFIG_KEY, TWO_CHANNELS]);
    });
    await page.waitForSelector('.vq-editor-column[data-channel="k2"] .cm-content');
    await page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
    await dropFile(page, 'K1.NC', K1, 0.25);
    await dropFile(page, 'K2.NC', K2, 0.75);
    await page.waitForSelector('.vq-view-area canvas', { timeout: 10000 });
    // Both channels have gone through the pipeline.
    await page.waitForFunction(
      () => ((window as unknown as { __velquorCore: { call(n: string, a: unknown[]): unknown[] } }).__velquorCore.call('pipelineMoves', [2]).length > 0),
      undefined,
      { timeout: 10000 },
    );
    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="setupSheet"]');
    await page.waitForFunction(() => localStorage.getItem('setup-sheet-data') !== null, undefined, { timeout: 10000 });
    const record = JSON.parse((await page.evaluate(() => localStorage.getItem('setup-sheet-data'))) ?? 'null');
    expect(Object.keys(record)).toEqual([
      'rawK1', 'rawK2', 'movesK1', 'movesK2', 'isDual', 'k1t', 'k2t', 'syncPoints', 'isOptimizeMode', 'isCostAnalysisMode',
      'dialect', 'mitsubishiGCodeList',
    ]);
    expect([record.dialect, record.mitsubishiGCodeList]).toEqual(['fanuc', 3]);
    expect([record.rawK1, record.rawK2, record.isDual]).toEqual([K1, K2, true]);
    expect(record.movesK1).toEqual(await callCore(page, 'pipelineMoves', [1]));
    expect(record.movesK2).toEqual(await callCore(page, 'pipelineMoves', [2]));
    expect(record.movesK1.length).toBeGreaterThan(3);
    expect(record.syncPoints.map((s: { mCode: number; status: string }) => `${s.mCode} ${s.status}`)).toEqual(['100 paired']);
    // The setup sheet reads it: the tools of both channels.
    const view = (await callCore(page, 'setupSheetView', [record])) as { data: { ch1Tools: { toolCode: string }[]; ch2Tools: { toolCode: string }[] } };
    expect(view.data.ch1Tools.map((t) => t.toolCode)).toEqual(['T0101', 'T0202']);
    expect(view.data.ch2Tools.map((t) => t.toolCode)).toEqual(['T0303']);
    expect(errors).toEqual([]);
  });
});
