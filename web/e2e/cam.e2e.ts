// The turning cycle generator as served: a contour picked on a drawing
// overlay, Escape while picking, the block inserted as whole lines at a
// mid-line caret, and its regeneration in place undone in one step.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { callCore, launchBrowser, openPage } from './browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const english = async (page: Page) => {
  await page.addInitScript(() => {
    if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('lang', 'en');
    }
  });
};

// The shaft: face, chamfer, Ø20, shoulder, Ø30; drawing y is the radius.
const SHAFT: [number, number, number, number][] = [[0, 0, 0, 9], [0, 9, -1, 10], [-1, 10, -20, 10], [-20, 10, -20, 15], [-20, 15, -40, 15]];
const SHAFT_DXF = ['0', 'SECTION', '2', 'ENTITIES',
  ...SHAFT.flatMap(([x1, y1, x2, y2]) => ['0', 'LINE', '8', '0', '10', x1, '20', y1, '11', x2, '21', y2].map(String)),
  '0', 'ENDSEC', '0', 'EOF'].join('\n');
const PROGRAM = 'G0 X50 Z5\nG1 Z0 F0.2\nM30';

// The block is short enough for the editor to render every line.
const k1Text = (page: Page) =>
  page.$eval('.vq-editor-column[data-channel="k1"] .cm-content', (el) =>
    Array.from(el.querySelectorAll('.cm-line'), (l) => l.textContent ?? '').join('\n'));
const barText = (page: Page) => page.textContent('[data-cam-bar]');

describe('turning cycle generator', () => {
  it('picks the shaft, inserts whole lines at a mid-line caret and regenerates in one undo step', async () => {
    const { page, errors } = await openPage(browser, '/index.html', english);
    await page.setViewportSize({ width: 1400, height: 900 });
    const editor = page.locator('.vq-editor-column[data-channel="k1"] .cm-content');
    await editor.click();
    await page.keyboard.insertText(PROGRAM);
    await page.waitForTimeout(400);

    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="dxf-overlay"]');
    await page.waitForSelector('[data-panel="dxf-overlay"]');
    const path = join(mkdtempSync(join(tmpdir(), 'vq-cam-e2e-')), 'shaft.dxf');
    writeFileSync(path, SHAFT_DXF);
    const chooser = page.waitForEvent('filechooser');
    await page.click('[data-panel="dxf-overlay"] [data-action="import"]');
    await (await chooser).setFiles(path);
    await page.click('[data-dialog="dxf-import"] [data-action="confirm"]');
    await page.waitForSelector('[data-dialog="dxf-import"]', { state: 'detached' });
    await page.click('[data-panel="dxf-overlay"] [data-action="close"]');
    await page.waitForTimeout(400);

    // Where the view fitted the drawing and the program.
    const canvas = page.locator('.vq-view-area canvas');
    const size = await page.evaluate(() => {
      const c = document.querySelector('.vq-view-area canvas') as HTMLCanvasElement;
      return { w: c.width, h: c.height };
    });
    const config = await callCore(page, 'DEFAULT_MACHINE_CONFIG', []);
    const summary = (await callCore(page, 'runPipeline', [{ textK1: PROGRAM, textK2: '', config }])) as { viewBounds: unknown };
    const overlay = {
      dxf: { entities: SHAFT.map(([x1, y1, x2, y2]) => ({ type: 'LINE', layer: '0', x1, y1, x2, y2 })) },
      zeroPoint: { x: 0, y: 0 }, offsetZ: 0, offsetX: 0, mirrorZ: false, mirrorX: false, scale: 1, diameterMode: false,
      visibleLayers: ['0'],
    };
    const fit = (await callCore(page, 'dxfFitBox', [overlay, null, summary.viewBounds])) as Record<string, number>;
    const t = await callCore(page, 'fitView', [fit.minZ, fit.maxZ, fit.minX, fit.maxX, size.w, size.h]);
    const box = (await canvas.boundingBox())!;
    const clickEntity = async (i: number) => {
      const [z0, x0, z1, x1] = SHAFT[i];
      const p = (await callCore(page, 'toScreen', [(z0 + z1) / 2, (x0 + x1) / 2, t])) as { px: number; py: number };
      await page.mouse.move(box.x + p.px, box.y + p.py);
      await page.waitForTimeout(120);
      await page.mouse.click(box.x + p.px, box.y + p.py);
      await page.waitForTimeout(60);
    };

    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="cam-always"]');
    await page.waitForSelector('[data-cam-bar]');
    expect(await barText(page)).toContain('CAM: Select Contour');
    for (let i = 0; i < SHAFT.length; i++) await clickEntity(i);
    expect(await barText(page)).toContain('5 entities selected');

    // Escape takes the last element off; at an empty chain it ends picking.
    await canvas.focus();
    await page.keyboard.press('Escape');
    expect(await barText(page)).toContain('4 entities selected');
    await clickEntity(4);
    expect(await barText(page)).toContain('5 entities selected');

    await page.click('[data-cam-done]');
    await page.waitForSelector('.vq-cam-dialog');
    expect(await page.textContent('[data-cam-preview]')).toContain('G1 Z-40. F0.2');

    // The caret in the middle of the first line: the block goes after that line.
    await editor.click();
    await page.keyboard.press('Control+Home');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
    await page.click('[data-cam-insert]');
    await page.waitForSelector('.vq-cam-dialog', { state: 'detached' });
    const inserted = (await k1Text(page)).split('\n');
    expect(inserted[0]).toBe('G0 X50 Z5');
    expect(inserted[1]).toMatch(/^\( CAM-GEN:id=\S+ \)$/);
    const id = inserted[1].slice('( CAM-GEN:id='.length, -2);
    const end = inserted.indexOf(`( CAM-GEN-END:id=${id} )`);
    expect(end).toBeGreaterThan(5);
    expect(inserted.slice(end + 1)).toEqual(['G1 Z0 F0.2', 'M30']);

    // Regenerate from the Misc menu: the same place, one block, undone in one step.
    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="regenerate"]');
    await page.waitForSelector('.vq-cam-dialog');
    await page.click('[data-cam-insert]');
    await page.waitForSelector('[data-panel="confirm"]');
    expect(await page.textContent('[data-panel="confirm"]')).toContain(`This will replace ${end} previously-generated lines`);
    await page.click('[data-panel="confirm"] [data-action="confirm"]');
    await page.waitForSelector('[data-panel="confirm"]', { state: 'detached' });
    const regenerated = (await k1Text(page)).split('\n');
    expect(regenerated.filter((l) => l.startsWith('( CAM-GEN:id=')).length).toBe(1);
    expect(regenerated[1]).not.toBe(inserted[1]);
    expect(regenerated.length).toBe(inserted.length);
    expect(regenerated.slice(-2)).toEqual(['G1 Z0 F0.2', 'M30']);
    await editor.click();
    await page.keyboard.press('Control+z');
    expect(await k1Text(page)).toBe(inserted.join('\n'));
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('asks for an overlay first when none is loaded', async () => {
    const { page, errors } = await openPage(browser, '/index.html', english);
    await page.waitForSelector('button[data-action="misc"]');
    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="cam-always"]');
    await page.waitForSelector('[data-cam-hint="no-overlay"]');
    expect(await page.textContent('[data-cam-hint="no-overlay"]')).toContain('DXF Overlay required');
    expect(await page.$('[data-cam-bar]')).toBeNull();
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
