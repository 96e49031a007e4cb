// The main window's workspace as served: a typed program is drawn once the
// typing stops, loaded texts keep their lines, each editor undoes only its
// own edits, and dropped files go to the channel under the pointer.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { callCore, dropFile, launchBrowser, openPage } from './browser';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const TWO_CHANNELS = JSON.stringify({ mode: '2-channel', cncDialect: 'fanuc' });

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function openWorkspace(config?: string) {
  const watched = await openPage(browser, '/index.html', async (page) => {
    if (config) await page.addInitScript(([k, v]) => localStorage.setItem(k, v), [CONFIG_KEY, config]);
  });
  await watched.page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  await watched.page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
  return watched;
}

const editorText = (page: Page, channel: 'k1' | 'k2') =>
  page.$eval(`.vq-editor-column[data-channel="${channel}"] .cm-content`, (el) =>
    Array.from(el.querySelectorAll('.cm-line'), (l) => l.textContent ?? '').join('\n'),
  );

const statusLine = (page: Page, channel: 'k1' | 'k2') =>
  page.$eval(`.vq-editor-column[data-channel="${channel}"] .vq-editor-status`, (el) => el.textContent ?? '');

async function typeInto(page: Page, channel: 'k1' | 'k2', text: string) {
  await page.click(`.vq-editor-column[data-channel="${channel}"] .cm-content`);
  await page.keyboard.type(text);
}

describe('workspace', () => {
  it('draws a typed program only once the typing has stopped, where the fit puts it', async () => {
    const { page, errors } = await openWorkspace();
    await typeInto(page, 'k1', 'T0101\nG0 X0 Z5\nG1 X40 Z-50 F0.2');
    // Straight after the last key the view still shows the empty hint.
    expect(await page.$('.vq-view-area canvas')).toBeNull();
    await page.waitForSelector('.vq-view-area canvas', { timeout: 5000 });
    await page.waitForTimeout(300);

    const config = await callCore(page, 'DEFAULT_MACHINE_CONFIG', []);
    const t = (await callCore(page, 'channelTransform', [config, 1])) as { xSign: number; zSign: number; zAdd: number };
    const canvas = await page.evaluateHandle(() => {
      const all = Array.from(document.querySelectorAll('.vq-view-area canvas')) as HTMLCanvasElement[];
      return all.reduce((a, b) => (b.width * b.height > a.width * a.height ? b : a));
    });
    const size = await canvas.evaluate((c) => ({ w: (c as HTMLCanvasElement).width, h: (c as HTMLCanvasElement).height }));
    // The moves span z 5..-50 and radius 0..20; the view fits what it draws.
    const zs = [5 * t.zSign + t.zAdd, -50 * t.zSign + t.zAdd];
    const xs = [0, 20 * t.xSign];
    const view = (await callCore(page, 'fitView', [
      Math.min(...zs), Math.max(...zs), Math.min(...xs), Math.max(...xs), size.w, size.h, 60,
    ])) as { scale: number; tx: number; ty: number };
    const at = (z: number, x: number) => ({
      px: (z * t.zSign + t.zAdd) * view.scale + view.tx,
      py: -(x * t.xSign) * view.scale + view.ty,
    });
    const cyanNear = (p: { px: number; py: number }) =>
      canvas.evaluate(
        (c, p) => {
          const ctx = (c as HTMLCanvasElement).getContext('2d')!;
          const d = ctx.getImageData(Math.round(p.px) - 3, Math.round(p.py) - 3, 7, 7).data;
          for (let i = 0; i < d.length; i += 4) if (d[i] < 120 && d[i + 1] > 150 && d[i + 2] > 150) return true;
          return false;
        },
        p,
      );
    // The feed move of tool T0101 (K1's first colour) passes through its midpoint ...
    expect(await cyanNear(at(-22.5, 10))).toBe(true);
    // ... and nothing of that colour lies on the opposite corner of the box.
    expect(await cyanNear(at(-45, 2))).toBe(false);
    expect(errors).toEqual([]);
  });

  it('loads a CR LF program with LF lines whose numbers are the editor lines', async () => {
    const { page } = await openWorkspace();
    await dropFile(page, 'crlf.nc', 'T0101\r\nG0 X10 Z2\rG1 X20 Z-30 F0.1\r\n', 0.3);
    await page.waitForSelector('.vq-view-area canvas', { timeout: 5000 });
    expect(await editorText(page, 'k1')).toBe('T0101\nG0 X10 Z2\nG1 X20 Z-30 F0.1\n');
    expect(await statusLine(page, 'k1')).toMatch(/ln 1 \/ 4$/);
    const moves = (await callCore(page, 'pipelineMoves', [1, 0])) as { lineNumber: number; rawLine: string }[];
    const lines = (await editorText(page, 'k1')).split('\n');
    expect(moves.length).toBeGreaterThan(0);
    for (const m of moves) expect(lines[m.lineNumber - 1].trim()).toBe(m.rawLine.trim());
    expect(moves.some((m) => m.lineNumber === 3)).toBe(true);
  });

  it('undoes in K1 without touching K2', async () => {
    const { page } = await openWorkspace(TWO_CHANNELS);
    await page.waitForSelector('.vq-editor-column[data-channel="k2"] .cm-content');
    await typeInto(page, 'k1', 'G0 X1');
    await typeInto(page, 'k2', 'G0 X2');
    await page.click('.vq-file-bar[data-channel="k1"] button[data-action="undo"]');
    expect(await editorText(page, 'k1')).toBe('');
    expect(await editorText(page, 'k2')).toBe('G0 X2');
    await page.click('.vq-file-bar[data-channel="k1"] button[data-action="redo"]');
    expect(await editorText(page, 'k1')).toBe('G0 X1');
    expect(await editorText(page, 'k2')).toBe('G0 X2');
    // The header's undo acts on the editor that has the focus, K2 here.
    await page.click('.vq-editor-column[data-channel="k2"] .cm-content');
    await page.click('.app-header-button[title^="Undo"]');
    expect(await editorText(page, 'k2')).toBe('');
    expect(await editorText(page, 'k1')).toBe('G0 X1');
  });

  it('loads a dropped file into the channel of the half it lands on', async () => {
    const { page } = await openWorkspace(TWO_CHANNELS);
    await page.waitForSelector('.vq-editor-column[data-channel="k2"] .cm-content');
    await dropFile(page, 'right.nc', 'G0 X20 Z0', 0.75);
    await page.waitForFunction(() => document.querySelector('.vq-editor-column[data-channel="k2"] .cm-line')?.textContent === 'G0 X20 Z0');
    expect(await editorText(page, 'k1')).toBe('');
    await dropFile(page, 'LEFT.NC', 'G0 X10 Z0', 0.25);
    await page.waitForFunction(() => document.querySelector('.vq-editor-column[data-channel="k1"] .cm-line')?.textContent === 'G0 X10 Z0');
    expect(await editorText(page, 'k2')).toBe('G0 X20 Z0');
    // The editor headers name the files.
    expect(await page.textContent('.vq-editor-column[data-channel="k1"]')).toContain('LEFT.NC');
  });

  it('refuses a drawing with the unsupported-type text and changes nothing', async () => {
    const { page } = await openWorkspace();
    await typeInto(page, 'k1', 'G0 X5');
    await dropFile(page, 'part.dxf', '0\nSECTION', 0.3);
    await page.waitForSelector('.vq-toast');
    expect(await page.textContent('.vq-toast')).toContain('Nepodporovaný typ súboru');
    expect(await editorText(page, 'k1')).toBe('G0 X5');
    // The page itself was never replaced by the file.
    expect(page.url()).toMatch(/index\.html$/);
  });
});

describe('setup sheet hand-over', () => {
  it('says so in the status band when storage is full, and leaves no older program behind', async () => {
    const { page } = await openWorkspace();
    await typeInto(page, 'k1', 'T0101\nG0 X10 Z2\nG1 X20 Z-30 F0.1');
    await page.waitForSelector('.vq-view-area canvas', { timeout: 5000 });
    // An older hand-over, then storage filled up to its quota.
    const filled = await page.evaluate(() => {
      localStorage.setItem('setup-sheet-data', '{"rawK1":"OLD PROGRAM"}');
      const chunk = 'x'.repeat(256 * 1024);
      let i = 0;
      try {
        for (; i < 200; i++) localStorage.setItem('filler-' + i, chunk);
      } catch {
        // full
      }
      let small = 0;
      try {
        for (; small < 4096; small++) localStorage.setItem('small-' + small, 'x'.repeat(64));
      } catch {
        // nearly full
      }
      try {
        // Full to the last character: not even the notice of a record kept back fits.
        for (let c = 0; c < 4096; c++) localStorage.setItem('c' + c, 'x');
      } catch {
        // full to the last bytes
      }
      return i;
    });
    expect(filled).toBeGreaterThan(0);
    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="setupSheet"]');
    await page.waitForSelector('.vq-toast');
    expect(await page.textContent('.vq-toast')).toContain('list nastavenia');
    expect(await page.evaluate(() => localStorage.getItem('setup-sheet-data'))).toBeNull();
  });
});
