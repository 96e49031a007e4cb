// The header's panels as served: the bug report's request and replies, the
// settings panel's language, theme and update switch, and the changelog.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page, Route } from 'playwright-core';
import { launchBrowser, openPage } from './browser';

const REPORT_URL = 'https://reports.dravelin.com/report-bug';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function openBugReport(answer: (route: Route) => Promise<void>) {
  const watched = await openPage(browser, '/index.html', async (page) => {
    await page.route(REPORT_URL, answer);
  });
  const { page } = watched;
  await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  await page.click('button[data-action="bug-report"]');
  await page.waitForSelector('[data-panel="bug-report"]');
  return watched;
}

const send = async (page: Page, description: string) => {
  await page.fill('[data-panel="bug-report"] textarea[data-field="description"]', description);
  await page.click('[data-panel="bug-report"] button[data-action="send"]');
};

describe('bug report', () => {
  it('posts the trimmed report in member order and closes 2500 ms after success', async () => {
    let body = '';
    const { page } = await openBugReport(async (route) => {
      body = route.request().postData() ?? '';
      await route.fulfill({ status: 200, contentType: 'application/json', body: '{}' });
    });
    await page.fill('[data-panel="bug-report"] textarea[data-field="steps"]', '  load a file ');
    await send(page, '  The view stays empty  ');
    await page.waitForSelector('[data-panel="bug-report"] [data-result="success"]');
    const sent = JSON.parse(body);
    expect(Object.keys(sent)).toEqual(['description', 'stepsToReproduce', 'appVersion', 'platform', 'includeProgramInfo', 'programInfo']);
    expect(sent.description).toBe('The view stays empty');
    expect(sent.programInfo).toBe('Channel mode: 2-channel\nCH1 lines: 1\nCH2 lines: 1');
    await page.waitForTimeout(1500);
    expect(await page.$('[data-panel="bug-report"]')).not.toBeNull();
    await page.waitForSelector('[data-panel="bug-report"]', { state: 'detached', timeout: 3000 });
    await page.context().close();
  });

  it('shows the service\'s error as plain text, and the generic text otherwise', async () => {
    const replies: ((route: Route) => Promise<void>)[] = [
      (r) => r.fulfill({ status: 400, contentType: 'application/json', body: '{"error":"<b>quota</b>"}' }),
      (r) => r.fulfill({ status: 500, contentType: 'text/plain', body: 'oops' }),
      (r) => r.abort(),
    ];
    let n = 0;
    const { page } = await openBugReport((route) => replies[n++](route));
    const sendAndRead = async () => {
      const before = n;
      await send(page, 'Something broke here');
      await expect.poll(() => n).toBe(before + 1);
      await page.waitForSelector('[data-panel="bug-report"] button[data-action="send"]:not([disabled])');
      return page.innerText('[data-panel="bug-report"] [data-result="error"]');
    };
    await send(page, 'abc');
    expect(await page.$('[data-too-short]')).not.toBeNull(); // too short: nothing sent
    expect(n).toBe(0);
    expect(await sendAndRead()).toBe('<b>quota</b>');
    expect(await page.$('[data-panel="bug-report"] [data-result="error"] b')).toBeNull();
    // A 500 without JSON and an aborted request: the generic text (Slovak at start).
    expect(await sendAndRead()).toBe('Odoslanie zlyhalo — skúste to znova.');
    expect(await sendAndRead()).toBe('Odoslanie zlyhalo — skúste to znova.');
    await page.context().close();
  });

  it('gives up after 30 s on a server that never answers', async () => {
    const { page } = await openPage(browser, '/index.html', async (p) => {
      await p.clock.install();
      await p.route(REPORT_URL, () => undefined); // held: never answered
    });
    await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
    await page.click('button[data-action="bug-report"]');
    await page.waitForSelector('[data-panel="bug-report"]');
    await send(page, 'Something broke here');
    const sendButton = '[data-panel="bug-report"] button[data-action="send"]';
    await page.waitForSelector(`${sendButton}[disabled]`);
    await page.clock.fastForward(29000);
    expect(await page.$(`${sendButton}[disabled]`)).not.toBeNull();
    await page.clock.fastForward(1500);
    await page.waitForSelector(`${sendButton}:not([disabled])`, { timeout: 5000 });
    expect(await page.innerText('[data-panel="bug-report"] [data-result="error"]')).toBe('Odoslanie zlyhalo — skúste to znova.');
    await page.context().close();
  });

  it('aborts a request still under way when closed', async () => {
    let aborted = false;
    const { page } = await openBugReport(async (route) => {
      await new Promise((res) => setTimeout(res, 1500));
      await route.fulfill({ status: 200, body: '{}' }).catch(() => {
        aborted = true;
      });
    });
    page.on('requestfailed', (req) => {
      if (req.url() === REPORT_URL) aborted = true;
    });
    await send(page, 'Something broke here');
    await page.click('[data-panel="bug-report"] .app-panel-close');
    expect(await page.$('[data-panel="bug-report"]')).toBeNull();
    await page.waitForTimeout(2000);
    expect(aborted).toBe(true);
    await page.context().close();
  });
});

describe('settings', () => {
  it('switches the language with English headings kept, the theme, and the update switch', async () => {
    const { page } = await openPage(browser, '/index.html', async (p) => {
      await p.addInitScript(() => localStorage.setItem('autoCheckUpdates', 'false'));
    });
    await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
    await page.click('button[data-action="settings"]');
    await page.waitForSelector('[data-panel="settings"]');
    await page.click('[data-panel="settings"] button[data-lang="cz"]');
    const panel = await page.innerText('[data-panel="settings"]');
    for (const heading of ['LANGUAGE', 'THEME', 'KEYBOARD SHORTCUTS']) expect(panel.toUpperCase()).toContain(heading);
    expect(await page.getAttribute('[data-panel="settings"] button[data-lang="cz"]', 'data-active')).toBe('true');
    expect(await page.evaluate(() => localStorage.getItem('lang'))).toBe('cz');

    expect(await page.getAttribute('[data-panel="settings"] button[data-action="auto-check"]', 'data-on')).toBe('false');
    await page.click('[data-panel="settings"] button[data-action="auto-check"]');
    expect(await page.evaluate(() => localStorage.getItem('autoCheckUpdates'))).toBe('true');

    await page.click('[data-panel="settings"] button[data-theme-choice="light"]');
    expect(await page.evaluate(() => document.documentElement.classList.contains('light'))).toBe(true);
    expect(await page.evaluate(() => localStorage.getItem('gcode-theme'))).toBe('light');
    await page.context().close();
  });
});

describe('changelog', () => {
  it('lists 27 releases from v1.5.8 to v1.0 and scrolls at the default window size', async () => {
    const { page } = await openPage(browser, '/index.html');
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.waitForLoadState('load');
    await page.click('button[data-action="changelog"]');
    await page.waitForSelector('[data-panel="changelog"]');
    const badges = await page.$$eval('[data-panel="changelog"] [data-version-badge]', (els) => els.map((e) => e.textContent));
    expect(badges).toHaveLength(27);
    expect(badges[0]).toBe('v1.5.8');
    expect(badges[26]).toBe('v1.0');
    const scrolls = await page.$eval('[data-changelog-list]', (el) => el.scrollHeight > el.clientHeight);
    expect(scrolls).toBe(true);
    await page.context().close();
  });
});
