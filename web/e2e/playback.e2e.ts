// Playback in the served main window with the page's clock under the test's
// control: two channels meeting at a wait code, a Siemens marker set before
// its WAITMC is reached, and a tool change with its dwell.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { dropFile, launchBrowser, openPage } from './browser';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

/** The main window with the clock faked from before the first script runs. */
async function openWorkspace(config: object, before?: (page: Page) => Promise<unknown>) {
  const watched = await openPage(browser, '/index.html', async (page) => {
    await page.clock.install();
    await before?.(page);
    await page.addInitScript(([k, v]) => localStorage.setItem(k, v), [CONFIG_KEY, JSON.stringify(config)] as const);
  });
  const { page } = watched;
  await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  await page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
  return watched;
}

/** Loads the programs, waits until the engine has both move lists, and stops the clock. */
async function load(page: Page, k1: string, k2: string | undefined, totals: readonly string[]) {
  await dropFile(page, 'k1.nc', k1, 0.25);
  if (k2 !== undefined) await dropFile(page, 'k2.nc', k2, 0.75);
  await page.waitForFunction(
    (want) =>
      (want as string[]).every((w, i) => document.querySelector(`[data-counter="k${i + 1}"]`)?.textContent === w),
    totals,
    { timeout: 10000 },
  );
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + 1000);
}

interface Readout {
  k1: string;
  k2: string | null;
  k1Type: string | null;
  waiting: string[];
  panel: string;
  status: string;
  playing: boolean;
}

const readout = (page: Page): Promise<Readout> =>
  page.evaluate(() => {
    const text = (sel: string) => document.querySelector(sel)?.textContent ?? null;
    return {
      k1: text('[data-counter="k1"]') ?? '',
      k2: text('[data-counter="k2"]'),
      k1Type: text('[data-counter="k1-type"]'),
      waiting: Array.from(document.querySelectorAll('[data-waiting]'), (e) => e.textContent ?? ''),
      panel: text('.vq-step-panel') ?? '',
      status: text('.vq-status-line') ?? '',
      playing: document.querySelector('[data-transport="play"]')?.getAttribute('data-playing') === 'true',
    };
  });

/** Plays and reads the bar at the given times (ms after the press on play). */
async function playAndRead(page: Page, times: number[]): Promise<Map<number, Readout>> {
  await page.click('[data-transport="play"]');
  const out = new Map<number, Readout>();
  let at = 0;
  for (const t of times) {
    await page.clock.runFor(t - at);
    at = t;
    out.set(t, await readout(page));
  }
  return out;
}

describe('playback', () => {
  it('two channels meeting at M100: the channel with fewer moves waits, both end together', async () => {
    const { page, errors } = await openWorkspace({ mode: '2-channel', cncDialect: 'fanuc' });
    // Feed moves of 10 mm at 600 mm/min: one second each.
    await load(
      page,
      'G98\nT0101\nG0 X20 Z0\nG1 Z-10 F600\nM100\nG1 Z-20\nM30',
      'G98\nT0202\nG0 X20 Z0\nG1 Z-10 F600\nG1 Z-20\nG1 Z-30\nM100\nG1 Z-40\nM30',
      ['0/2', '0/4'],
    );
    const r = await playAndRead(page, [500, 1500, 2500, 3500, 3900, 4200]);
    expect(r.get(500)).toMatchObject({ k1: '0/2', k2: '0/4', waiting: [], playing: true });
    // K1's move before M100 is done after one second; it waits for K2's third.
    for (const t of [1500, 2500]) {
      expect(r.get(t)!.k1).toBe('0/2');
      expect(r.get(t)!.waiting).toHaveLength(1);
      expect(r.get(t)!.waiting[0]).toMatch(/^⏸ \S+ .* M100$/);
      expect(r.get(t)!.status).toMatch(/M100/);
    }
    expect(r.get(1500)!.k2).toBe('1/4');
    expect(r.get(2500)!.k2).toBe('2/4');
    // Released together at three seconds; distances count from there.
    expect(r.get(3500)).toMatchObject({ k1: '1/2', k2: '3/4', waiting: [] });
    expect(r.get(3500)!.panel).toContain('0.00mm');
    expect(r.get(3500)!.panel).not.toContain('Δ');
    expect(r.get(3900)).toMatchObject({ k1: '1/2', k2: '3/4', playing: true });
    expect(r.get(4200)).toMatchObject({ k1: '2/2', k2: '4/4', playing: false });
    expect(errors).toEqual([]);
  });

  it('Siemens SETM passed before its WAITMC is reached: nobody waits', async () => {
    const { page, errors } = await openWorkspace({ mode: '2-channel', cncDialect: 'siemens' });
    // Moves of 10 mm at 0.2 mm/rev and 1000 rev/min: three seconds each.
    await load(
      page,
      'G95\nT1 D1\nG0 X20 Z0\nG1 Z-10 F0.2 S1000\nSETM(1)\nG1 Z-20\nG1 Z-30\nM30',
      'G95\nT2 D1\nG0 X20 Z0\nG1 Z-10 F0.2 S1000\nG1 Z-20\nWAITMC(1,1)\nG1 Z-30\nM30',
      ['0/3', '0/3'],
    );
    const times = Array.from({ length: 37 }, (_, i) => (i + 1) * 250); // up to 9.25 s
    const r = await playAndRead(page, times);
    for (const t of times) {
      expect(r.get(t)!.waiting, `at ${t} ms`).toEqual([]);
      // Both channels run the same times, so they stay side by side.
      expect(r.get(t)!.k1.split('/')[0], `at ${t} ms`).toBe(r.get(t)!.k2!.split('/')[0]);
    }
    expect(r.get(6250)).toMatchObject({ k1: '2/3', k2: '2/3' });
    expect(r.get(9250)).toMatchObject({ k1: '3/3', k2: '3/3', playing: false });
    expect(errors).toEqual([]);
  });

  it('a tool change with a 2.5 s dwell holds the counters and shows in the status line', async () => {
    const { page, errors } = await openWorkspace({
      mode: '1-channel', cncDialect: 'fanuc', toolChangeTimeEnabled: true, toolChangeTimeSeconds: 2.5,
    });
    await load(page, 'G98\nT0101\nG0 X20 Z0\nG1 Z-10 F600\nT0202\nG0 X30 Z2\nG1 Z-10 F600\nM30', undefined, ['0/4']);
    expect(await page.$('[data-counter="k2"]')).toBeNull();
    const r = await playAndRead(page, [900, 1100, 2000, 3400, 3530, 4700, 4800]);
    expect(r.get(900)).toMatchObject({ k1: '0/4' });
    // The first move is done; the dwell of the new tool holds the count for 2.5 s.
    for (const t of [1100, 2000, 3400]) expect(r.get(t), `at ${t} ms`).toMatchObject({ k1: '1/4', k1Type: 'G1' });
    expect(r.get(3530)).toMatchObject({ k1: '2/4', k1Type: 'G4' });
    expect(r.get(4700)).toMatchObject({ k1: '3/4', playing: true });
    expect(r.get(4800)).toMatchObject({ k1: '4/4', playing: false });

    // Stepped onto the dwell, the status line describes it.
    await page.click('[data-transport="start"]');
    await page.click('[data-transport="forward"]');
    await page.click('[data-transport="forward"]');
    const status = (await readout(page)).status;
    expect(status).toContain('N6');
    expect(status).toContain('T0202');
    expect(status).toContain('Dwell');
    expect(status).toContain('L=0.000mm');
    expect(status).toContain('F600 mm/min');

    // The same by the canvas keys: Escape resets, ArrowDown and ArrowUp step.
    await page.focus('.vq-view-area canvas');
    await page.keyboard.press('Escape');
    expect((await readout(page)).k1).toBe('0/4');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    expect(await readout(page)).toMatchObject({ k1: '2/4', k1Type: 'G4' });
    await page.keyboard.press('ArrowUp');
    expect(await readout(page)).toMatchObject({ k1: '1/4', k1Type: 'G1' });
    expect(errors).toEqual([]);
  });

  it('frames repainted only round what moved while playing match the same frame painted whole', async () => {
    // Counts the lathe view's partial repaints: box copies from its picture of what lies under the sprites.
    const { page, errors } = await openWorkspace({ mode: '2-channel', cncDialect: 'fanuc' }, (p) =>
      p.addInitScript(() => {
        const draw = CanvasRenderingContext2D.prototype.drawImage;
        const w = window as unknown as { __boxCopies: number };
        w.__boxCopies = 0;
        CanvasRenderingContext2D.prototype.drawImage = function (this: CanvasRenderingContext2D, ...a: unknown[]) {
          if (a.length === 9 && this.canvas.isConnected) w.__boxCopies++;
          return (draw as (...x: unknown[]) => void).apply(this, a);
        };
      }),
    );
    await load(
      page,
      'G98\nT0101\nG0 X40 Z2\nG1 Z-10 F900\nG2 X50 Z-15 R5\nG1 X60\nG1 Z-40\nG0 X80 Z5\nM30',
      'G98\nT0202\nG0 X30 Z2\nG1 Z-20 F600\nG3 X40 Z-25 R5\nG1 Z-45\nG0 X70 Z5\nM30',
      ['0/5', '0/4'],
    );
    const pixels = () =>
      page.evaluate(() => {
        const c = document.querySelector('.vq-view-area canvas') as HTMLCanvasElement;
        return Array.from(c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data);
      });
    // Played to the end: the frames since the start moved the markers along
    // both paths and painted each executed move onto the path layer.
    await page.click('[data-fit="screen"]');
    await page.clock.runFor(100);
    await page.click('[data-transport="play"]');
    await page.clock.runFor(9000);
    const inPieces = await pixels();
    // Switching the grid off and on repaints the whole frame in the same state.
    for (let i = 0; i < 2; i++) {
      await page.click('[data-filter="grid"]');
      await page.clock.runFor(50);
    }
    const whole = await pixels();
    expect(await page.evaluate(() => (window as unknown as { __boxCopies: number }).__boxCopies)).toBeGreaterThan(10);
    const progress = await readout(page);
    expect(progress).toMatchObject({ k1: '5/5', k2: '4/4', playing: false });
    // A dashed line drawn under a clip may round a level or two differently;
    // a stale or half-blended pixel differs by far more.
    let stale = 0;
    for (let i = 0; i < whole.length; i++) if (Math.abs(whole[i] - inPieces[i]) > 4) stale++;
    expect(stale).toBe(0);
    expect(errors).toEqual([]);
  });
});
