// The built page loads the wasm core and calls it without console errors.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchBrowser, openPage } from './browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

describe('core in the page', () => {
  it('answers a number helper through the wasm module', async () => {
    const { page, errors } = await openPage(browser, '/index.html');
    const result = await page.waitForFunction(
      async () => {
        const probe = (window as unknown as { __velquorCore?: { call(n: string, a: unknown[]): unknown } }).__velquorCore;
        return probe ? probe.call('jsNumberToString', [1e21]) : undefined;
      },
      undefined,
      { timeout: 15000 },
    );
    expect(await result.jsonValue()).toBe('1e+21');
    expect(errors).toEqual([]);
  });
});
