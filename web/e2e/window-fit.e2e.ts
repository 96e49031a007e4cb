// The workspace at the default window size of 1400 × 900: the Misc menu opens
// inside the window with whole labels, and with two channels and the
// statistics panel open the view keeps its toolbar and transport in sight.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, openPage } from './browser';

const LANG_KEY = 'lang';
const SHOTS = process.env.VQ_SHOTS;

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function openWorkspace(lang?: string): Promise<Page> {
  const { page } = await openPage(browser, '/index.html', async (p) => {
    await p.setViewportSize({ width: 1400, height: 900 });
    if (lang) await p.addInitScript(([k, v]) => localStorage.setItem(k, v), [LANG_KEY, lang]);
  });
  await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  return page;
}

/** The element's box lies within the window. */
const inside = (page: Page, selector: string) =>
  page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 && r.right <= window.innerWidth && r.bottom <= window.innerHeight;
  });

describe('window fit at 1400 × 900', () => {
  it.each(['en', 'de'])('opens the Misc menu inside the window with whole labels (%s)', async (lang) => {
    const page = await openWorkspace(lang);
    await page.click('button[data-action="misc"]');
    await page.waitForSelector('[data-menu="misc"]');
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/misc-${lang}.png` });
    expect(await inside(page, '[data-menu="misc"]')).toBe(true);
    // No entry is cut: each shows its whole text.
    const cut = await page.$$eval('[data-menu="misc"] [data-entry]', (els) =>
      els.filter((e) => e.scrollWidth > e.clientWidth + 1 || e.getBoundingClientRect().right > window.innerWidth).map((e) => e.textContent),
    );
    expect(cut).toEqual([]);
    const label = await page.textContent('[data-menu="misc"] [data-entry="machine-config"]');
    expect(label).toBe(lang === 'de' ? '⚙ Maschinenkonfiguration' : '⚙ Machine Configuration');
    await page.context().close();
  });

  it('keeps the view toolbar and the transport in the window with two channels and the statistics panel', async () => {
    const page = await openWorkspace();
    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="statistics"]');
    await page.waitForSelector('[data-panel="statistics"]');
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/two-channels-statistics.png` });
    for (const selector of ['[data-panel="statistics"]', '.vq-fit-bar', '.vq-filter-bar', '.vq-transport']) {
      expect([selector, await inside(page, selector)]).toEqual([selector, true]);
    }
    // The panel lies over the editors, never over the view.
    const [viewRight, panelLeft] = await page.evaluate(() => [
      document.querySelector('.vq-left')!.getBoundingClientRect().right,
      document.querySelector('[data-panel="statistics"]')!.getBoundingClientRect().left,
    ]);
    expect(panelLeft).toBeGreaterThanOrEqual(viewRight);
    // Every control of both bars is whole in sight, none scrolled away or cut.
    const hidden = await page.$$eval('.vq-fit-bar button, .vq-filter-bar button, .vq-transport button', (els) =>
      els
        .filter((e) => {
          const r = e.getBoundingClientRect();
          let p = e.parentElement;
          while (p) {
            const q = p.getBoundingClientRect();
            if (getComputedStyle(p).overflowX !== 'visible' && (r.left < q.left - 0.5 || r.right > q.right + 0.5)) return true;
            p = p.parentElement;
          }
          return r.right > window.innerWidth || r.bottom > window.innerHeight;
        })
        .map((e) => e.getAttribute('title') ?? e.textContent),
    );
    expect(hidden).toEqual([]);
    await page.context().close();
  });
});
