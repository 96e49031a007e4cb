// The main window's automatic update check and the update dialog, against a
// shell bridge scripted by an init script: the check's timing, the dialog's
// blocks, the progress bar, the locked dialog while installing, a failed
// install, and the page outside the shell.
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

interface Script {
  check?: { value?: unknown; error?: string };
  storage?: Record<string, string>;
}

/** A bridge whose check answers as scripted and whose install waits for the test. */
function scriptedShell(script: Script) {
  return async (page: Page): Promise<void> => {
    await page.addInitScript((s: Script) => {
      for (const [k, v] of Object.entries(s.storage ?? {})) localStorage.setItem(k, v);
      const w = window as unknown as Record<string, unknown>;
      const calls: { cmd: string; at: number }[] = [];
      const listeners = new Set<{ event: string; callback(e: unknown): void }>();
      w.__calls = calls;
      w.__emit = (event: string, payload: unknown) => {
        for (const l of [...listeners]) if (l.event === event) l.callback({ event, payload });
      };
      w.__listeners = (event: string) => [...listeners].filter((l) => l.event === event).length;
      const invoke = async (cmd: string) => {
        calls.push({ cmd, at: performance.now() });
        if (cmd === 'plugin:app|version') return '1.5.8';
        if (cmd === 'check_for_update') {
          if (s.check?.error !== undefined) throw s.check.error;
          return s.check?.value ?? null;
        }
        if (cmd === 'install_update') return new Promise((_, reject) => (w.__failInstall = reject));
        throw 'Command ' + cmd + ' not found';
      };
      const listen = async (event: string, callback: (e: unknown) => void) => {
        const l = { event, callback };
        listeners.add(l);
        return () => listeners.delete(l);
      };
      Object.defineProperty(window, '__VELQUOR__', { value: Object.freeze({ label: 'main', invoke, listen }) });
    }, script);
  };
}

const RELEASE = { version: '1.6.0', body: 'Faster view\n<b>not bold</b>', date: '2026-10-01 8:00:00.0 +00:00:00' };
const PROGRESS = 'velquor://update-download-progress';

const checkCalls = (page: Page) =>
  page.evaluate(() =>
    ((window as unknown as { __calls: { cmd: string; at: number }[] }).__calls ?? []).filter((c) => c.cmd === 'check_for_update'),
  );
const fillWidth = (page: Page) => page.$eval('.update-dialog-fill', (el) => (el as HTMLElement).style.width);

describe('automatic check', () => {
  it('runs 3000 ms after the frame is shown and opens the dialog with the release', async () => {
    const { page, errors } = await openPage(browser, '/index.html', scriptedShell({ check: { value: RELEASE }, storage: { lang: 'en' } }));
    await page.waitForSelector('.update-dialog', { timeout: 8000 });
    const calls = await checkCalls(page);
    expect(calls.length).toBe(1);
    expect(calls[0].at).toBeGreaterThanOrEqual(3000);
    expect(await page.innerText('.update-dialog-title')).toBe('🔄 Velquor CNC Editor 1.6.0 is available');
    expect(await page.innerText('.update-dialog-date')).toBe(RELEASE.date);
    // The notes are text: their markup is shown, not applied.
    expect(await page.$eval('.update-dialog-notes pre', (el) => el.textContent)).toBe(RELEASE.body);
    expect(await page.$('.update-dialog-notes b')).toBeNull();
    expect(await page.isVisible('button[data-action="settings"] .app-badge')).toBe(true);
    await page.keyboard.press('Escape');
    expect(await page.$('.update-dialog')).toBeNull();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it.each([
    ['false', 0],
    ['0', 1],
  ])('with autoCheckUpdates %j runs %d times', async (value, count) => {
    const { page } = await openPage(browser, '/index.html', scriptedShell({ storage: { autoCheckUpdates: value } }));
    await page.waitForTimeout(4000);
    expect((await checkCalls(page)).length).toBe(count);
    expect(await page.$('.update-dialog')).toBeNull(); // null answer: no dialog
    await page.context().close();
  });

  it('leaves the dialog closed when the release turns up with the settings panel open', async () => {
    const { page } = await openPage(browser, '/index.html', scriptedShell({ check: { value: RELEASE } }));
    await page.click('button[data-action="settings"]');
    await page.waitForFunction(() => document.querySelector('button[data-action="settings"] .app-badge'), null, { timeout: 8000 });
    await page.waitForTimeout(300);
    expect(await page.$('[data-panel="settings"]')).not.toBeNull();
    expect(await page.$('.update-dialog')).toBeNull();
    await page.context().close();
  });

  it('shows a release without notes or date without those blocks', async () => {
    const { page } = await openPage(
      browser,
      '/index.html',
      scriptedShell({ check: { value: { version: '1.5.9', body: '', date: null } } }),
    );
    await page.waitForSelector('.update-dialog', { timeout: 8000 });
    expect(await page.$('.update-dialog-date')).toBeNull();
    expect(await page.$('.update-dialog-notes')).toBeNull();
    await page.context().close();
  });
});

describe('installing', () => {
  it('moves the bar with the download, stays open meanwhile, and gives the buttons back after a failure', async () => {
    const { page, errors } = await openPage(browser, '/index.html', scriptedShell({ check: { value: RELEASE }, storage: { lang: 'en' } }));
    await page.waitForSelector('.update-dialog', { timeout: 8000 });
    await page.click('.update-dialog-now');
    await page.waitForSelector('.update-dialog-fill');
    expect(await fillWidth(page)).toBe('5%');
    expect(await page.innerText('.update-dialog-status')).toBe('Installing update…');
    const steps: [number, string, string][] = [
      [250, '25%', 'Installing update…'],
      [1000, '100%', 'Update complete — restarting…'],
    ];
    for (const [total, width, text] of steps) {
      await page.evaluate(
        ([event, n]) => (window as unknown as { __emit(e: string, p: unknown): void }).__emit(event as string, { chunkLength: n, contentLength: 1000 }),
        [PROGRESS, total] as const,
      );
      await page.waitForFunction((w) => (document.querySelector('.update-dialog-fill') as HTMLElement)?.style.width === w, width);
      expect(await page.innerText('.update-dialog-status')).toBe(text);
    }
    expect(await page.$('.update-dialog-now')).toBeNull();
    expect(await page.$('.update-dialog-later')).toBeNull();
    expect(await page.$('.update-dialog-close')).toBeNull();
    await page.keyboard.press('Escape');
    await page.mouse.click(10, 10);
    await page.waitForTimeout(200);
    expect(await page.$('.update-dialog')).not.toBeNull();

    await page.evaluate(() => (window as unknown as { __failInstall(e: string): void }).__failInstall('No update available'));
    await page.waitForSelector('.update-dialog-error');
    expect(await page.innerText('.update-dialog-error')).toBe('Update error: No update available');
    expect(await page.isVisible('.update-dialog-now')).toBe(true);
    expect(await page.$('.update-dialog-progress')).toBeNull();
    const left = await page.evaluate((e) => (window as unknown as { __listeners(e: string): number }).__listeners(e), PROGRESS);
    expect(left).toBe(0);
    await page.mouse.click(10, 10);
    expect(await page.$('.update-dialog')).toBeNull();
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

describe('outside the shell', () => {
  it('fails the automatic check quietly and stays usable', async () => {
    const { page, errors } = await openPage(browser, '/index.html');
    await page.waitForTimeout(3500);
    expect(await page.$('.update-dialog')).toBeNull();
    await page.click('button[data-action="settings"]');
    await page.waitForSelector('[data-panel="settings"]');
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
