// The two calculator windows as a user works them: machining data typed in
// and recomputed, the ISO 286 limits of picked classes, hole/shaft switching
// and reset, text typed before the core has loaded, and the stored theme.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page, Route } from 'playwright-core';
import { baseUrl, launchBrowser, openPage } from './browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const coreLoaded = (page: Page) => page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);

async function openWindow(path: string, init?: (page: Page) => Promise<void>) {
  const watched = await openPage(browser, path, init);
  await coreLoaded(watched.page);
  return watched;
}

const field = (page: Page, name: string) => page.locator(`[data-field="${name}"]`);

/** The texts of the named fields of the machining calculator. */
async function fields(page: Page, names: string[]): Promise<Record<string, string>> {
  const out: Record<string, string> = {};
  for (const name of names) out[name] = await field(page, name).inputValue();
  return out;
}

const ALL = ['dia', 'vc', 'n', 'f', 'vf', 'lm', 'tc', 'r', 'ra', 'rz', 'rmax'];

/** The six result boxes of the limits calculator, or null while it asks for a size or has no class. */
async function results(page: Page): Promise<string[] | null> {
  if ((await page.locator('[data-enter-size], [data-class-undefined]').count()) > 0) return null;
  const names = ['upperDeviation', 'lowerDeviation', 'upperLimit', 'lowerLimit', 'midpoint', 'itWidth'];
  return Promise.all(names.map((n) => page.locator(`[data-result="${n}"]`).innerText()));
}

async function resultLabels(page: Page): Promise<string[]> {
  return page.locator('[data-result]').evaluateAll((els) => els.slice(0, 2).map((e) => e.parentElement!.previousElementSibling!.textContent!));
}

const designation = async (page: Page) =>
  (await page.locator('[data-designation]').count()) ? page.locator('[data-designation]').innerText() : null;

/** Holds back the files matching `pattern` until the returned function is called. */
async function hold(page: Page, pattern: string): Promise<() => void> {
  let release!: () => void;
  const released = new Promise<void>((resolve) => (release = resolve));
  await page.route(pattern, async (route: Route) => {
    await released;
    await route.continue();
  });
  return release;
}

describe('machining calculator', () => {
  it('recomputes speeds, feeds, cut time and roughness as the user types, and resets', async () => {
    const { page, errors } = await openWindow('/calculator.html');
    await field(page, 'dia').fill('50');
    await field(page, 'vc').fill('200');
    await field(page, 'f').fill('0.2');
    await field(page, 'lm').fill('120');
    await field(page, 'r').fill('0.8');
    expect(await fields(page, ALL)).toEqual({
      dia: '50', vc: '200', n: '1273.2', f: '0.2', vf: '254.6', lm: '120', tc: '28.27', r: '0.8',
      ra: '1.563', rz: '6.25', rmax: '6.25',
    });
    // A typed spindle speed drives from now on; vf follows it with the typed f.
    await field(page, 'n').fill('1000');
    expect(await fields(page, ['vc', 'n', 'vf', 'tc'])).toEqual({ vc: '157.1', n: '1000', vf: '200', tc: '36' });
    // A typed vf drives the feed; a new diameter changes only vc.
    await field(page, 'vf').fill('300');
    await field(page, 'dia').fill('60');
    expect(await fields(page, ['vc', 'f', 'vf', 'rmax'])).toEqual({ vc: '188.5', f: '0.3', vf: '300', rmax: '14.062' });
    await field(page, 'r').fill('0');
    expect(await fields(page, ['ra', 'rz', 'rmax'])).toEqual({ ra: '', rz: '', rmax: '' });

    for (const name of ['tc', 'ra', 'rz', 'rmax']) expect(await field(page, name).getAttribute('readonly'), name).not.toBeNull();
    expect(await page.locator('.calc-hint').count()).toBe(4);

    await page.click('[data-action="reset"]');
    expect(Object.values(await fields(page, ALL)).every((v) => v === '')).toBe(true);
    // vc and f drive again.
    await field(page, 'dia').fill('50');
    await field(page, 'vc').fill('200');
    expect(await field(page, 'n').inputValue()).toBe('1273.2');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('keeps text typed before the core has loaded and computes it once it has', async () => {
    let release!: () => void;
    const { page, errors } = await openPage(browser, '/calculator.html', async (p) => {
      release = await hold(p, '**/*.wasm');
    });
    await page.waitForLoadState('domcontentloaded');
    await field(page, 'dia').fill('50');
    await field(page, 'vc').fill('200');
    await field(page, 'f').fill('0.2');
    await page.waitForTimeout(200);
    expect(await fields(page, ['dia', 'vc', 'n', 'f', 'vf'])).toEqual({ dia: '50', vc: '200', n: '', f: '0.2', vf: '' });
    release();
    await coreLoaded(page);
    await page.waitForFunction(() => (document.querySelector('[data-field="vf"]') as HTMLInputElement).value === '254.6');
    expect(await fields(page, ['dia', 'vc', 'n', 'f'])).toEqual({ dia: '50', vc: '200', n: '1273.2', f: '0.2' });
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

describe('limits calculator', () => {
  it('gives the limits of the picked class for a typed size', async () => {
    const { page, errors } = await openWindow('/iso-tolerance.html');
    expect(await results(page)).toBeNull();
    expect(await page.locator('[data-range]').innerText()).toBe('Rozsah: —');
    await field(page, 'size').fill('25');
    expect(await page.locator('[data-range]').innerText()).toBe('Rozsah: 18–30 mm');
    expect(await designation(page)).toBe('ø25 H7');
    expect(await results(page)).toEqual(['+21.0', '+0.0', '25.0210', '25.0000', '25.0105', '21.0']);
    expect(await resultLabels(page)).toEqual(['ES', 'EI']);

    const pick = async (letter: string, grade: string) => {
      await field(page, 'letter').selectOption(letter);
      await field(page, 'grade').selectOption(grade);
    };
    await pick('K', 'IT7');
    expect((await results(page))!.slice(0, 2)).toEqual(['+6.0', '-15.0']);
    await pick('N', 'IT9');
    expect(await designation(page)).toBe('ø25 N9');
    expect((await results(page))!.slice(0, 2)).toEqual(['+0.0', '-52.0']);

    // Shaft: the letter becomes h, the grade stays.
    await page.click('[data-type="shaft"]');
    expect(await field(page, 'letter').inputValue()).toBe('h');
    expect(await designation(page)).toBe('ø25 h9');
    expect(await resultLabels(page)).toEqual(['es', 'ei']);
    await pick('g', 'IT6');
    expect(await results(page)).toEqual(['-7.0', '-20.0', '24.9930', '24.9800', '24.9865', '13.0']);
    await field(page, 'size').fill('25.0');
    expect(await designation(page)).toBe('ø25.0 g6');
    await pick('js', 'IT7');
    expect((await results(page))!.slice(0, 2)).toEqual(['+10.5', '-10.5']);
    await field(page, 'size').fill('8');
    await pick('d', 'IT9');
    expect(await results(page)).toEqual(['-40.0', '-76.0', '7.9600', '7.9240', '7.9420', '36.0']);
    await pick('h', 'IT01');
    expect(await designation(page)).toBe('ø8 h01');

    // A size with a range but a class the standard does not define.
    const undefinedClass = async () => {
      expect(await results(page)).toBeNull();
      expect(await page.locator('[data-enter-size]').count()).toBe(0);
      expect(await page.locator('[data-class-undefined]').innerText()).toBe(
        'ISO 286 nedefinuje túto tolerančnú triedu pre tento menovitý rozmer.',
      );
    };
    await field(page, 'size').fill('600');
    expect(await designation(page)).toBe('ø600 h01');
    await undefinedClass();
    await field(page, 'size').fill('20');
    await pick('t', 'IT6');
    expect(await designation(page)).toBe('ø20 t6');
    await undefinedClass();
    for (const size of ['0', '3150.5']) {
      await field(page, 'size').fill(size);
      expect(await designation(page), size).toBeNull();
      expect(await page.locator('[data-range]').innerText(), size).toBe('Rozsah: —');
      expect(await results(page), size).toBeNull();
      expect(await page.locator('[data-enter-size]').count(), size).toBe(1);
    }

    await field(page, 'size').fill('3150');
    expect(await page.locator('[data-range]').innerText()).toBe('Rozsah: 2500–3150 mm');
    await page.click('[data-action="reset"]');
    expect(await field(page, 'size').inputValue()).toBe('');
    expect(await field(page, 'letter').inputValue()).toBe('h');
    expect(await field(page, 'grade').inputValue()).toBe('IT7');
    expect(await page.getAttribute('[data-type="shaft"]', 'aria-pressed')).toBe('true');
    await page.click('[data-type="hole"]');
    expect(await field(page, 'letter').inputValue()).toBe('H');
    expect(await page.locator('[data-field="letter"] option').count()).toBe(28);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('keeps a size and a letter chosen before the page script took over', async () => {
    // The served markup alone: its module script comes only after release.
    const page = await (await browser.newContext()).newPage();
    const errors: string[] = [];
    page.on('pageerror', (err) => errors.push(String(err)));
    page.on('console', (msg) => msg.type() === 'error' && errors.push(msg.text()));
    const release = await hold(page, '**/assets/*.js');
    await page.goto(baseUrl() + '/iso-tolerance.html', { waitUntil: 'commit' });
    await field(page, 'size').fill('25');
    await field(page, 'letter').selectOption('K');
    await page.waitForTimeout(200);
    expect(await results(page)).toBeNull();
    release();
    await coreLoaded(page);
    await page.waitForSelector('[data-result="upperDeviation"]');
    expect(await field(page, 'size').inputValue()).toBe('25');
    expect(await designation(page)).toBe('ø25 K7');
    expect(await results(page)).toEqual(['+6.0', '-15.0', '25.0060', '24.9850', '24.9955', '21.0']);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

describe('calculator windows and the theme', () => {
  it.each(['/calculator.html', '/iso-tolerance.html'])('%s reads "gcode-theme" once when it opens', async (path) => {
    const { page, errors } = await openWindow(path, async (p) => {
      await p.addInitScript(() => {
        if (!sessionStorage.getItem('opened')) localStorage.setItem('gcode-theme', 'light');
        sessionStorage.setItem('opened', '1');
      });
    });
    expect(await page.evaluate(() => document.documentElement.classList.contains('light'))).toBe(true);
    // A change made later elsewhere does not reach the open window.
    await page.evaluate(() => localStorage.setItem('gcode-theme', 'dark'));
    await page.waitForTimeout(200);
    expect(await page.evaluate(() => document.documentElement.classList.contains('light'))).toBe(true);
    // Opened again, it follows the stored value.
    await page.reload();
    await coreLoaded(page);
    await page.waitForFunction(() => !document.documentElement.classList.contains('light'));
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
