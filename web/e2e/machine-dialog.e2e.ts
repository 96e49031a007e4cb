// The machine configuration dialog as a user reaches it from the Misc menu:
// two-channel mode switched on and off and kept across a reload, the rapid
// rate held to its range, saved machines; and the statistics panel's times
// against the core's own figures for the same programs.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { callCore, launchBrowser, openPage } from './browser';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const MACHINES_KEY = 'gcode-simulator-machine-presets-v2';
const DIALOG = '[data-panel="machine-config"]';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function ready(page: Page) {
  await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  await page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
}

async function openWorkspace() {
  const watched = await openPage(browser, '/index.html');
  await ready(watched.page);
  return watched;
}

async function fromMisc(page: Page, entry: string) {
  await page.click('button[data-action="misc"]');
  await page.click(`[data-menu="misc"] [data-entry="${entry}"]`);
}

async function openDialog(page: Page, from: 'misc' | 'filter-bar' = 'misc') {
  if (from === 'misc') await fromMisc(page, 'machine-config');
  else await page.click('button[data-filter="machine"]');
  await page.waitForSelector(DIALOG);
}

const hasK2 = async (page: Page) => (await page.$('.vq-editor-column[data-channel="k2"]')) !== null;
const stored = (page: Page, key: string) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), key);
const radio = (page: Page, id: string) => page.$(`${DIALOG} [data-radio="${id}"] input`);

describe('machine configuration dialog', () => {
  it('switches between one and two channels on Confirm only, and keeps the choice after a reload', async () => {
    const { page, errors } = await openWorkspace();
    expect(await hasK2(page)).toBe(true);

    await openDialog(page);
    await page.click(`${DIALOG} [data-radio="mode:1-channel"] input`);
    await page.click(`${DIALOG} [data-action="cancel"]`);
    expect(await page.$(DIALOG)).toBeNull();
    expect(await hasK2(page)).toBe(true);

    await openDialog(page);
    await page.click(`${DIALOG} [data-radio="mode:1-channel"] input`);
    await page.click(`${DIALOG} [data-action="confirm"]`);
    await page.waitForSelector('.vq-editor-column[data-channel="k2"]', { state: 'detached' });
    expect((await stored(page, CONFIG_KEY)).mode).toBe('1-channel');
    await page.reload();
    await ready(page);
    expect(await hasK2(page)).toBe(false);
    expect(await page.textContent('button[data-filter="machine"]')).toContain('1');


    // A dialect without a second channel locks two-channel mode.
    await openDialog(page, 'filter-bar');
    await page.click(`${DIALOG} [data-radio="dialect:okuma"] input`);
    expect(await (await radio(page, 'mode:2-channel'))!.isDisabled()).toBe(true);
    await page.click(`${DIALOG} [data-radio="dialect:fanuc"] input`);
    expect(await (await radio(page, 'mode:1-channel'))!.isChecked()).toBe(true);
    await page.click(`${DIALOG} [data-radio="mode:2-channel"] input`);
    await page.click(`${DIALOG} [data-action="confirm"]`);
    await page.waitForSelector('.vq-editor-column[data-channel="k2"]');
    expect(await page.$eval('.vq-workspace', (el) => el.getAttribute('data-two-channel'))).toBe('true');

    await page.reload();
    await ready(page);
    expect(await hasK2(page)).toBe(true);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('fits the view again after Confirm', async () => {
    const { page } = await openWorkspace();
    await page.click('.vq-editor-column[data-channel="k1"] .cm-content');
    await page.keyboard.insertText('T0101\nG0 X50 Z2\nG1 Z-100 F0.1\nG0 X100 Z50\n');
    await page.waitForSelector('.vq-view-area canvas');
    await page.waitForTimeout(600);
    const canvas = page.locator('.vq-view-area canvas').first();
    const fitted = await canvas.screenshot();
    const box = (await canvas.boundingBox())!;
    await page.mouse.move(box.x + box.width / 3, box.y + box.height / 3);
    for (let i = 0; i < 4; i++) await page.mouse.wheel(0, -200);
    await page.mouse.move(2, 2);
    await page.waitForTimeout(300);
    expect((await canvas.screenshot()).equals(fitted)).toBe(false);

    await openDialog(page);
    await page.click(`${DIALOG} [data-action="confirm"]`);
    await page.mouse.move(2, 2);
    await page.waitForTimeout(600);
    expect((await canvas.screenshot()).equals(fitted)).toBe(true);
    await page.context().close();
  });

  it('holds the rapid rate to 5000..40000 when the field is left, and stores it on Confirm', async () => {
    const { page } = await openWorkspace();
    await openDialog(page);
    const field = `${DIALOG} [data-field="rapidFeedRate"]`;
    // A number field takes no letters; an empty entry is the unreadable one.
    for (const [typed, shown] of [['50000', '40000'], ['3000', '5000'], ['', '15000'], ['22000', '22000']]) {
      await page.fill(field, typed);
      await page.press(field, 'Enter');
      expect(await page.inputValue(field)).toBe(shown);
    }
    // Confirm straight from the field: the click that leaves it also confirms.
    await page.fill(field, '50000');
    await page.click(`${DIALOG} [data-action="confirm"]`);
    expect((await stored(page, CONFIG_KEY)).rapidFeedRate).toBe(40000);

    await openDialog(page);
    expect(await page.inputValue(field)).toBe('40000');
    await page.context().close();
  });

  it('applies a preset, saves, renames and deletes machines; Cancel leaves the configuration in use', async () => {
    const { page } = await openWorkspace();
    await openDialog(page);
    await page.click(`${DIALOG} [data-preset="doosan-puma-mx"]`);
    // A field takes a new value from the dialog's state after the render that follows the click.
    await expect.poll(() => page.inputValue(`${DIALOG} [data-field="syncMin"]`)).toBe('900');
    await expect.poll(() => page.inputValue(`${DIALOG} [data-field="syncMax"]`)).toBe('999');
    await page.click(`${DIALOG} [data-radio="k1-z:mirrored"] input`);
    expect(await page.getAttribute(`${DIALOG} [data-preset="doosan-puma-mx"]`, 'data-selected')).toBe('true');

    await page.click(`${DIALOG} [data-action="save-this"]`);
    // The name field takes the focus a render after the click.
    await page.waitForFunction(() => document.activeElement?.tagName === 'INPUT');
    await page.keyboard.type('  Lathe 2  ');
    await page.keyboard.press('Enter');
    await expect.poll(async () => (await stored(page, MACHINES_KEY))?.map((m: { name: string }) => m.name)).toEqual(['Lathe 2']);
    let machines = await stored(page, MACHINES_KEY);
    expect(machines[0].config.syncRange).toEqual({ min: 900, max: 999 });
    const chip = `${DIALOG} [data-machine="${machines[0].id}"]`;
    expect(await page.getAttribute(chip, 'data-selected')).toBe('true');

    await page.click(`${chip} [data-action="rename"]`);
    await page.waitForFunction((sel) => !!document.activeElement?.closest(sel) && document.activeElement?.tagName === 'INPUT', chip);
    await page.keyboard.press('Control+A');
    await page.keyboard.type('Puma');
    await page.keyboard.press('Enter');
    await expect.poll(async () => (await stored(page, MACHINES_KEY))?.[0]?.name).toBe('Puma');

    await page.click(`${DIALOG} [data-action="cancel"]`);
    expect(await stored(page, CONFIG_KEY)).toBeNull();

    // Saved machines outlive the Cancel; deleting asks first.
    await openDialog(page);
    await page.click(`${chip} [data-action="delete"]`);
    await page.click(`${chip} [data-action="delete-yes"]`);
    expect(await stored(page, MACHINES_KEY)).toEqual([]);
    await page.click(`${DIALOG} [data-action="close"]`);
    await page.context().close();
  });
});

describe('statistics panel', () => {
  const K1 = 'T0101\nG97 S1000 M3\nG0 X50 Z2\nG1 Z-100 F0.1\nM100\nG0 X100 Z50\nT0202\nG1 X40 Z0 F0.2\nM30';
  const K2 = 'T0303\nG97 S500 M3\nG0 X30 Z2\nG1 Z-20 F0.05\nM100\nG1 Z-60 F0.1\nM30';

  it('shows the core\'s times for both channels and the synchronised total, under its own rapid rate', async () => {
    const { page, errors } = await openWorkspace();
    for (const [channel, text] of [['k1', K1], ['k2', K2]] as const) {
      await page.click(`.vq-editor-column[data-channel="${channel}"] .cm-content`);
      await page.keyboard.insertText(text);
    }
    await page.waitForSelector('.vq-view-area canvas', { timeout: 5000 });
    await fromMisc(page, 'statistics');
    await page.waitForSelector('[data-panel="statistics"]');

    const expected = async (rapidRate: number) => {
      const config = await callCore(page, 'DEFAULT_MACHINE_CONFIG', []);
      const ref = { refX: null, refZ: null, refReturnOrder: 'simultaneous' };
      const m1 = await callCore(page, 'interpretProgram', [K1, ref, 'fanuc', false, 15000, 3]);
      const m2 = await callCore(page, 'interpretProgram', [K2, ref, 'fanuc', false, 15000, 3]);
      const sync = await callCore(page, 'pairSyncPoints', [K1, K2, config]);
      const stats = (await callCore(page, 'programStats', [m1, m2, { rapidRate, fallbackFeed: 1000 }, sync])) as Record<
        'ch1' | 'ch2' | 'combined',
        Record<string, number>
      >;
      const out: Record<string, string[]> = {};
      for (const [row, field] of [['g0Time', 'timeG0'], ['cuttingTime', 'timeCutting'], ['totalTime', 'timeTotal']]) {
        out[row] = [];
        for (const col of ['ch1', 'ch2', 'combined'] as const) out[row].push((await callCore(page, 'formatMinutes', [stats[col][field]])) as string);
      }
      return { out, stats };
    };
    const shown = () =>
      page.$$eval('[data-panel="statistics"] tr[data-row]', (rows) =>
        Object.fromEntries(rows.map((r) => [r.getAttribute('data-row'), Array.from(r.querySelectorAll('[data-value]'), (v) => v.textContent)])),
      );

    const at15000 = await expected(15000);
    // The sync point makes the total more than the longer channel alone.
    expect(at15000.stats.combined.timeTotal).toBeGreaterThan(Math.max(at15000.stats.ch1.timeTotal, at15000.stats.ch2.timeTotal));
    let cells = await shown();
    for (const row of ['g0Time', 'cuttingTime', 'totalTime']) expect(cells[row]).toEqual(at15000.out[row]);

    await page.fill('[data-panel="statistics"] [data-field="rapidRate"]', '1000');
    const at1000 = await expected(1000);
    cells = await shown();
    for (const row of ['g0Time', 'cuttingTime', 'totalTime']) expect(cells[row]).toEqual(at1000.out[row]);
    expect(at1000.out.cuttingTime).toEqual(at15000.out.cuttingTime);
    expect(at1000.out.g0Time).not.toEqual(at15000.out.g0Time);

    await page.click('[data-panel="statistics"] [data-action="close"]');
    expect(await page.$('[data-panel="statistics"]')).toBeNull();
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
