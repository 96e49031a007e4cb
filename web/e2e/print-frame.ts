// The reports' printouts in document tests: print() of each hidden frame is
// stubbed to record its document, the frame's timing is checked on the
// page's clock, and the recorded documents are laid out by page.pdf.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect } from 'vitest';
import type { Page } from 'playwright-core';

type Recorder = { printed: { at: number; html: string }[]; frameStyle: string | null; holdDialog?: boolean };

export const FRAME_STYLE = 'position:fixed;top:-9999px;left:-9999px;width:1200px;height:900px;border:none;visibility:hidden';

/** Stubs print() of every frame the page adds, then lets time move only by runFor. */
export async function stubFramePrint(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as unknown as Recorder;
    w.printed = [];
    w.frameStyle = null;
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) {
          if (n instanceof HTMLIFrameElement && n.contentWindow) {
            w.frameStyle = n.getAttribute('style');
            const doc = n.contentDocument!;
            const fw = n.contentWindow;
            fw.print = () => {
              w.printed.push({ at: performance.now(), html: doc.documentElement.outerHTML });
              // A print() that returns with its dialog still open.
              if (w.holdDialog) fw.dispatchEvent(new Event('beforeprint'));
            };
          }
        }
      }
    }).observe(document.body, { childList: true });
  });
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 5000);
}

export const framePresent = (page: Page) => page.evaluate(() => document.querySelector('body > iframe') !== null);

/** One print through the frame: its style, print() 400 ms later, the frame gone 4000 ms after that. */
export async function expectFramePrint(page: Page, print: () => Promise<void>): Promise<void> {
  const count = () => page.evaluate(() => (window as unknown as Recorder).printed.length);
  const before = await count();
  await print();
  expect(await page.evaluate(() => (window as unknown as Recorder).frameStyle)).toBe(FRAME_STYLE);
  await page.clock.runFor(399);
  expect(await count()).toBe(before);
  await page.clock.runFor(1);
  expect(await count()).toBe(before + 1);
  await page.clock.runFor(3999);
  expect(await framePresent(page)).toBe(true);
  await page.clock.runFor(1);
  expect(await framePresent(page)).toBe(false);
}

export const printedDocuments = (page: Page) =>
  page.evaluate(() => (window as unknown as Recorder).printed.map((p) => p.html));

/**
 * Lays each document out as the print dialog does (its own page rule) and
 * answers the page sizes in points ("842x595"); each PDF is also turned into a PNG.
 */
export async function printedPageSizes(page: Page, htmls: string[], dir: string, name: string): Promise<string[]> {
  const sizes: string[] = [];
  for (const [i, html] of htmls.entries()) {
    const pdfPage = await page.context().newPage();
    await pdfPage.setContent(html);
    const file = join(dir, `${name}-${i}.pdf`);
    await pdfPage.pdf({ path: file, preferCSSPageSize: true, printBackground: true });
    await pdfPage.close();
    const size = /Page size:\s+([\d.]+) x ([\d.]+)/.exec(execFileSync('pdfinfo', [file]).toString());
    sizes.push(size ? `${Math.round(Number(size[1]))}x${Math.round(Number(size[2]))}` : '');
    execFileSync('pdftoppm', ['-png', '-r', '50', '-singlefile', file, join(dir, `${name}-${i}`)]);
    expect(readFileSync(join(dir, `${name}-${i}.png`)).subarray(1, 4).toString()).toBe('PNG');
  }
  return sizes;
}
