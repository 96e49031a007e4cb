// The five documents as served: Slovak first paint before any script, the
// stored language taken once the page is up, the light palette from the very
// first frame, and the frame's panels.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { baseUrl, launchBrowser, openPage } from './browser';
import { PREPAINT_SCRIPT } from '../src/theme/prepaint';

const WINDOW_DOCUMENTS = ['/index.html', '/calculator.html', '/iso-tolerance.html', '/setup-sheet.html'];
const ALL_DOCUMENTS = [...WINDOW_DOCUMENTS, '/404.html'];

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

/** Puts `entries` into local storage before the document's own scripts run. */
function storing(entries: Record<string, string>) {
  return async (page: Page): Promise<void> => {
    await page.addInitScript((values: Record<string, string>) => {
      for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
    }, entries);
  };
}

/** Records the root's class and background variable at the first animation frame. */
function recordFirstFrame(page: Page) {
  return page.addInitScript(() => {
    requestAnimationFrame(() => {
      const root = document.documentElement;
      (window as unknown as { __firstFrame: unknown }).__firstFrame = {
        light: root.classList.contains('light'),
        bg: getComputedStyle(root).getPropertyValue('--bg-primary').trim(),
      };
    });
  });
}

async function firstFrame(page: Page): Promise<{ light: boolean; bg: string }> {
  const handle = await page.waitForFunction(() => (window as unknown as { __firstFrame?: unknown }).__firstFrame);
  return (await handle.jsonValue()) as { light: boolean; bg: string };
}

const bugButtonTitle = (page: Page) => page.getAttribute('button[data-action="bug-report"]', 'title');

describe('documents as served', () => {
  it('carry their Slovak first paint, title and metadata before any script runs', async () => {
    const context = await browser.newContext({ javaScriptEnabled: false });
    const page = await context.newPage();
    const expectations: Record<string, string[]> = {
      '/index.html': ['Velquor CNC Editor by', 'v1.5.8'],
      '/calculator.html': ['Kalkulačka rezných podmienok'],
      '/iso-tolerance.html': ['ISO 286 tolerancie'],
      '/setup-sheet.html': ['Setup Sheet'],
    };
    for (const path of WINDOW_DOCUMENTS) {
      await page.goto(baseUrl() + path);
      const text = await page.innerText('#root');
      for (const expected of expectations[path]) expect(text, path).toContain(expected);
      expect(await page.title()).toBe('Dravelin G-Code Simulator');
      expect(await page.getAttribute('html', 'lang')).toBe('sk');
      expect(await page.getAttribute('meta[name="description"]', 'content')).toBe(
        'CNC lathe G-code simulator with 2-channel sync support',
      );
    }
    await page.goto(baseUrl() + '/index.html');
    expect(await bugButtonTitle(page)).toBe('Nahlásiť chybu');
    await page.goto(baseUrl() + '/404.html');
    expect(await page.title()).toBe('404: This page could not be found.');
    expect(await page.innerText('body')).toMatch(/404\s+This page could not be found\./);
    await context.close();
  });

  it('hold the same pre-paint script and no other inline script', async () => {
    for (const path of ALL_DOCUMENTS) {
      const html = await (await fetch(baseUrl() + path)).text();
      const inline = [...html.matchAll(/<script(?![^>]*\bsrc=)[^>]*>([^]*?)<\/script>/g)].map((m) => m[1]);
      expect(inline, path).toEqual([PREPAINT_SCRIPT]);
    }
  });

  it('serve images of the documented sizes', async () => {
    const { page } = await openPage(browser, '/index.html');
    const sizes = await page.evaluate(async () => {
      const load = (src: string) =>
        new Promise<[number, number]>((resolve, reject) => {
          const img = new Image();
          img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
          img.onerror = reject;
          img.src = src;
        });
      return [await load('/app-icon.png'), await load('/dravelin-logo.png')];
    });
    expect(sizes).toEqual([
      [128, 128],
      [300, 109],
    ]);
    await page.context().close();
  });
});

describe('language', () => {
  it('switches to a stored language once the window is up, keeping lang="sk"', async () => {
    const { page, errors } = await openPage(browser, '/index.html', storing({ lang: 'en' }));
    await page.waitForFunction(() => document.querySelector('button[data-action="bug-report"]')?.getAttribute('title') === 'Report a bug');
    expect(await page.getAttribute('html', 'lang')).toBe('sk');
    await page.goto(baseUrl() + '/calculator.html');
    await page.waitForFunction(() => document.body.innerText.includes('Machining Calculator'));
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('stays Slovak for an unknown stored code', async () => {
    const { page, errors } = await openPage(browser, '/index.html', storing({ lang: 'fr' }));
    await page.waitForLoadState('load');
    await page.waitForTimeout(200);
    expect(await bugButtonTitle(page)).toBe('Nahlásiť chybu');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('stays Slovak and dark when storage throws, without an error', async () => {
    const { page, errors } = await openPage(browser, '/index.html', async (p) => {
      await p.addInitScript(() => {
        Object.defineProperty(window, 'localStorage', {
          configurable: true,
          get() {
            throw new DOMException('storage is disabled', 'SecurityError');
          },
        });
      });
      await recordFirstFrame(p);
    });
    expect(await firstFrame(page)).toEqual({ light: false, bg: '#0d0d14' });
    await page.waitForLoadState('load');
    await page.waitForTimeout(200);
    expect(await bugButtonTitle(page)).toBe('Nahlásiť chybu');
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

describe('theme', () => {
  it('paints every document light from the first frame when "light" is stored', async () => {
    for (const path of ALL_DOCUMENTS) {
      const { page, errors } = await openPage(browser, path, async (p) => {
        await storing({ 'gcode-theme': 'light' })(p);
        await recordFirstFrame(p);
      });
      expect(await firstFrame(page), path).toEqual({ light: true, bg: '#f0f2f5' });
      await page.waitForLoadState('load');
      await page.waitForTimeout(100);
      expect(await page.evaluate(() => document.documentElement.classList.contains('light')), path).toBe(true);
      expect(errors, path).toEqual([]);
      await page.context().close();
    }
  });

  it.each(['Light', 'dark', ''])('stays dark for the stored value %j', async (value) => {
    const { page } = await openPage(browser, '/index.html', async (p) => {
      await storing({ 'gcode-theme': value })(p);
      await recordFirstFrame(p);
    });
    expect(await firstFrame(page)).toEqual({ light: false, bg: '#0d0d14' });
    await page.context().close();
  });

  it('lets a tool window follow the stored theme when it is up', async () => {
    const { page } = await openPage(browser, '/calculator.html', async (p) => {
      await p.addInitScript(() => {
        // A class left on the root that the stored value no longer backs.
        document.documentElement.classList.add('light');
      });
    });
    await page.waitForFunction(() => !document.documentElement.classList.contains('light'));
    await page.context().close();
  });
});

describe('application frame', () => {
  it('keeps one header panel open at a time: an open panel covers the header', async () => {
    const { page, errors } = await openPage(browser, '/index.html');
    await page.waitForLoadState('load');
    await page.click('button[data-action="settings"]');
    await page.waitForSelector('[data-panel="settings"]');
    // The version button lies under the settings backdrop: the click closes settings only.
    const box = (await page.locator('button[data-action="changelog"]').boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    expect(await page.locator('[data-panel]').count()).toBe(0);
    await page.click('button[data-action="changelog"]');
    await page.waitForSelector('[data-panel="changelog"]');
    await page.keyboard.press('Escape');
    expect(await page.locator('[data-panel]').count()).toBe(0);
    await page.click('button[data-action="bug-report"]');
    await page.waitForSelector('[data-panel="bug-report"]');
    expect(await page.getAttribute('button[data-action="bug-report"]', 'class')).toContain('is-red');
    expect(await page.innerText('button[data-action="changelog"]')).toBe('v1.5.8');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('shows the version the shell reports, and keeps the fixed text when the query fails', async () => {
    const withBridge = (answer: 'version' | 'failure') => async (p: Page) => {
      await p.addInitScript((mode: string) => {
        const invoke = async (command: string) => {
          if (command !== 'plugin:app|version' || mode === 'failure') throw 'not permitted';
          return '1.6.0';
        };
        // The real bridge also offers events (the workspace listens for drops).
        const listen = async () => () => {};
        Object.defineProperty(window, '__VELQUOR__', { value: Object.freeze({ label: 'main', invoke, listen }) });
      }, answer);
    };
    const answered = await openPage(browser, '/index.html', withBridge('version'));
    await answered.page.waitForFunction(
      () => document.querySelector('button[data-action="changelog"]')?.textContent === 'v1.6.0',
    );
    await answered.page.context().close();
    const failed = await openPage(browser, '/index.html', withBridge('failure'));
    await failed.page.waitForLoadState('load');
    await failed.page.waitForTimeout(200);
    expect(await failed.page.innerText('button[data-action="changelog"]')).toBe('v1.5.8');
    expect(failed.errors).toEqual([]);
    await failed.page.context().close();
  });

  it('hides a wordmark that failed to load, also before the page script took over', async () => {
    const { page } = await openPage(browser, '/index.html', async (p) => {
      await p.route('**/dravelin-logo.png', (route) => route.abort());
    });
    await page.waitForLoadState('load');
    await page.waitForFunction(() => document.querySelector('img.app-wordmark') === null);
    expect(await page.innerText('.app-brand')).toBe('Velquor CNC Editor by');
    await page.context().close();
  });
});

describe('text fonts', () => {
  it('draw blanks and digits from the text fonts, the colour font only symbols', async () => {
    for (const path of WINDOW_DOCUMENTS) {
      const { page } = await openPage(browser, path);
      await page.waitForLoadState('load');
      if (path === '/index.html') await page.waitForSelector('.cm-scroller');
      const found = await page.evaluate(async () => {
        const mono = document.createElement('span');
        mono.className = 'font-mono';
        document.body.append(mono);
        const stacks: Record<string, string> = {
          body: getComputedStyle(document.body).fontFamily,
          mono: getComputedStyle(mono).fontFamily,
        };
        const editor = document.querySelector('.cm-scroller');
        if (editor) stacks.editor = getComputedStyle(editor).fontFamily;
        // The stack less the families that stand for symbols.
        const text = (stack: string) => stack.split(',').filter((f) => !/emoji|symbol/i.test(f)).join(',');
        const ctx = document.createElement('canvas').getContext('2d')!;
        const out: Record<string, { blank: number[]; digits: number[]; symbolInColour: boolean }> = {};
        for (const [name, stack] of Object.entries(stacks)) {
          await document.fonts.load(`14px ${stack}`, ' 0123456789📐');
          const width = (family: string, s: string) => {
            ctx.font = `14px ${family}`;
            return Math.round(ctx.measureText(s).width * 100) / 100;
          };
          ctx.clearRect(0, 0, 40, 40);
          ctx.font = `28px ${stack}`;
          ctx.fillText('📐', 4, 30);
          const px = ctx.getImageData(0, 0, 40, 40).data;
          let colour = false;
          for (let i = 0; i < px.length; i += 4) if (px[i + 3] > 0 && Math.abs(px[i] - px[i + 2]) > 40) colour = true;
          out[name] = {
            blank: [width(stack, 'a b') - width(stack, 'ab'), width(text(stack), 'a b') - width(text(stack), 'ab')],
            digits: [width(stack, '0123456789'), width(text(stack), '0123456789')],
            symbolInColour: colour,
          };
        }
        return out;
      });
      for (const [name, f] of Object.entries(found)) {
        expect({ path, name, blank: f.blank[0], digits: f.digits[0] }).toEqual({ path, name, blank: f.blank[1], digits: f.digits[1] });
      }
      expect({ path, body: found.body.symbolInColour }).toEqual({ path, body: true });
      await page.context().close();
    }
  });
});
