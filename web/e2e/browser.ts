// Opens Debian's Chromium headless for the document tests and collects the
// console errors of each page.
import { chromium, type Browser, type Page } from 'playwright-core';
import { inject } from 'vitest';

export const baseUrl = (): string => inject('baseUrl');

export async function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.VQ_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
}

export interface WatchedPage {
  page: Page;
  errors: string[];
}

export async function openPage(browser: Browser, path: string, init?: (page: Page) => Promise<unknown>): Promise<WatchedPage> {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('console', (msg) => {
    if (msg.type() === 'error') errors.push(msg.text());
  });
  page.on('pageerror', (err) => errors.push(String(err)));
  if (init) await init(page);
  await page.goto(baseUrl() + path);
  return { page, errors };
}

/** Drops a file made in the page at a point of the workspace (`fx` as a fraction of its width). */
export async function dropFile(page: Page, name: string, content: string, fx: number) {
  await page.evaluate(
    ([name, content, fx]) => {
      const root = document.querySelector('.vq-workspace') as HTMLElement;
      const r = root.getBoundingClientRect();
      const clientX = r.left + r.width * (fx as number);
      const clientY = r.top + r.height / 2;
      const dt = new DataTransfer();
      dt.items.add(new File([content as string], name as string, { type: 'text/plain' }));
      const at = document.elementFromPoint(clientX, clientY) ?? root;
      for (const type of ['dragenter', 'dragover', 'drop']) {
        at.dispatchEvent(new DragEvent(type, { dataTransfer: dt, clientX, clientY, bubbles: true, cancelable: true }));
      }
    },
    [name, content, fx] as const,
  );
}

/** Calls an export of the page's own wasm core. */
export const callCore = (page: Page, name: string, args: unknown[]) =>
  page.evaluate(
    ([name, args]) =>
      (window as unknown as { __velquorCore: { call(n: string, a: unknown[]): unknown } }).__velquorCore.call(
        name as string,
        args as unknown[],
      ),
    [name, args] as const,
  );

// Replaces line `line` (0-based) of K1's editor, as typing would.
export async function replaceLine(page: Page, line: number, text: string) {
  await page.evaluate(
    ([line, text]) => {
      const content = document.querySelector('.vq-editor-column[data-channel="k1"] .cm-content') as HTMLElement & {
        cmTile?: { root?: { view?: unknown } }; cmView?: { rootView?: { view?: unknown }; view?: unknown };
      };
      const tile = content.cmTile ?? content.cmView;
      const view = ((tile as { root?: { view?: unknown } })?.root?.view ??
        (tile as { rootView?: { view?: unknown } })?.rootView?.view ??
        (tile as { view?: unknown })?.view) as {
        state: { doc: { line(n: number): { from: number; to: number } } };
        dispatch(t: unknown): void;
      };
      const l = view.state.doc.line((line as number) + 1);
      view.dispatch({ changes: { from: l.from, to: l.to, insert: text as string } });
    },
    [line, text] as const,
  );
}
