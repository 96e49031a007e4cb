// Number fields as a user types them: a decimal comma or point gives the
// same value in the calculator and in the cost report whatever the language,
// a text that is not a number is marked and not used; and Escape closes the
// optimise report, the cost report and the machine configuration dialog.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, openPage } from './browser';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const ONE_CHANNEL = JSON.stringify({ mode: '1-channel', cncDialect: 'fanuc' });
const SEEN = ['onboarding-cost-analysis-mode-seen', 'onboarding-optimize-mode-seen'];
const PROGRAM = ['O2000', 'T0101', 'G0 X50 Z5', 'G1 Z-200 F0.25 S1000'].join('\n');

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

/** Opens a document with `lang` (and the one-channel configuration, both introductions seen) stored. */
async function open(path: string, lang: string): Promise<Page> {
  const { page } = await openPage(browser, path, async (p) => {
    await p.addInitScript(([k, v, l, seen]) => {
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem(k as string, v as string);
      localStorage.setItem('lang', l as string);
      for (const key of seen as string[]) localStorage.setItem(key, 'true');
    }, [CONFIG_KEY, ONE_CHANNEL, lang, SEEN] as const);
  });
  await page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
  return page;
}

const invalid = (page: Page, selector: string) => page.getAttribute(selector, 'aria-invalid');

async function miscEntry(page: Page, id: string) {
  await page.click('button[data-action="misc"]');
  await page.click(`[data-menu="misc"] [data-entry="${id}"]`);
}

async function openCostReport(page: Page) {
  await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  await page.click('.vq-editor-column[data-channel="k1"] .cm-content');
  await page.keyboard.insertText(PROGRAM);
  await miscEntry(page, 'cost-mode');
  await page.waitForTimeout(800); // the program is interpreted after the typing stops
  await page.click('[data-banner="cost"] [data-action="report"]');
  await page.waitForSelector('[data-report="cost"]');
}

describe('decimal comma and point', () => {
  it.each(['de', 'en'])('give the same feed in the machining calculator (%s)', async (lang) => {
    const page = await open('/calculator.html', lang);
    await page.fill('[data-field="dia"]', '50');
    await page.fill('[data-field="vc"]', '200');
    const vf: string[] = [];
    for (const f of ['0,25', '0.25']) {
      await page.fill('[data-field="f"]', f);
      expect(await page.inputValue('[data-field="f"]')).toBe(f); // shown as typed
      expect(await invalid(page, '[data-field="f"]')).toBeNull();
      vf.push(await page.inputValue('[data-field="vf"]'));
    }
    expect(vf).toEqual(['318.3', '318.3']);
    // Text that is not one number is marked and computes nothing.
    for (const bad of ['1,2,3', '1.2.3', 'abc', '1e']) {
      await page.fill('[data-field="f"]', bad);
      expect([bad, await invalid(page, '[data-field="f"]'), await page.inputValue('[data-field="vf"]')]).toEqual([bad, 'true', '']);
    }
    await page.context().close();
  });

  it('gives the same ISO class for 25,5 and 25.5', async () => {
    const page = await open('/iso-tolerance.html', 'de');
    const limits: string[] = [];
    for (const size of ['25,5', '25.5']) {
      await page.fill('[data-field="size"]', size);
      limits.push(await page.locator('[data-result="upperLimit"]').innerText());
    }
    expect(limits).toEqual(['25.5210', '25.5210']);
    expect(await page.locator('[data-designation]').innerText()).toBe('ø25.5 H7');
    await page.context().close();
  });

  it.each(['de', 'en'])('give the same machine power in the cost report (%s)', async (lang) => {
    const page = await open('/index.html', lang);
    await openCostReport(page);
    await page.click('[data-report="cost"] [data-action="sections"]');
    await page.check('[data-popover="sections"] [data-section="energy"]');
    await page.fill('[data-report="cost"] [data-field="qty"]', '1000');
    const energy: string[] = [];
    for (const power of ['0,25', '0.25', '0']) {
      await page.fill('[data-report="cost"] [data-field="power"]', power);
      expect(await invalid(page, '[data-report="cost"] [data-field="power"]')).toBeNull();
      energy.push(await page.locator('[data-report="cost"] [data-card="energy-batch"]').innerText());
    }
    expect(energy[0]).toBe(energy[1]);
    expect(energy[0]).not.toBe(energy[2]);
    await page.fill('[data-report="cost"] [data-field="qty"]', '1,2,3');
    expect(await invalid(page, '[data-report="cost"] [data-field="qty"]')).toBe('true');
    await page.context().close();
  });
});

describe('Escape', () => {
  it('closes the cost report, the optimise report and the machine configuration dialog', async () => {
    const page = await open('/index.html', 'en');
    await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
    await miscEntry(page, 'machine-config');
    await page.waitForSelector('[data-panel="machine-config"]');
    // Escape in the machine name field leaves the naming only.
    await page.click('[data-panel="machine-config"] [data-action="save-this"]');
    // The name field takes the focus after the next paint; the key goes to it then.
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-field') === 'machineName');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-panel="machine-config"] [data-action="save-this"]', { timeout: 2000 });
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-panel="machine-config"]', { state: 'detached', timeout: 2000 });

    await openCostReport(page);
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-report="cost"]', { state: 'detached', timeout: 2000 });
    await page.click('[data-banner="cost"] [data-action="exit"]');

    await miscEntry(page, 'optimize-mode');
    await page.waitForSelector('[data-banner="optimize"]');
    await miscEntry(page, 'optimize-report');
    await page.waitForSelector('[data-panel="optimize-report"]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-panel="optimize-report"]', { state: 'detached', timeout: 2000 });
    await page.context().close();
  });
});
