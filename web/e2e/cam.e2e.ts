// The turning cycle generator as served: a contour picked on a drawing
// overlay, Escape while picking (also with the zero pick on), the block
// inserted as whole lines at a mid-line caret or into K2 while K1 has focus,
// its regeneration in place (Misc menu, right click) undone in one step, and
// the dialog's values kept through "Reselect contour".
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
// A shaft with a groove 3 mm wide between walls 2 mm high.
const GROOVE: [number, number, number, number][] = [[0, 0, 0, 9], [0, 9, -10, 9], [-10, 9, -10, 7], [-10, 7, -13, 7], [-13, 7, -13, 9], [-13, 9, -30, 9]];
const dxfOf = (lines: [number, number, number, number][]) => ['0', 'SECTION', '2', 'ENTITIES',
  ...lines.flatMap(([x1, y1, x2, y2]) => ['0', 'LINE', '8', '0', '10', x1, '20', y1, '11', x2, '21', y2].map(String)),
  '0', 'ENDSEC', '0', 'EOF'].join('\n');
const PROGRAM = 'G0 X50 Z5\nG1 Z0 F0.2\nM30';

// The block is short enough for the editor to render every line.
const k1Text = (page: Page) =>
  page.$eval('.vq-editor-column[data-channel="k1"] .cm-content', (el) =>
    Array.from(el.querySelectorAll('.cm-line'), (l) => l.textContent ?? '').join('\n'));
const barText = (page: Page) => page.textContent('[data-cam-bar]');
const barShows = (page: Page, text: string) =>
  page.waitForFunction((t) => document.querySelector('[data-cam-bar]')?.textContent?.includes(t), text, { timeout: 5000 });

// The served editor with the program in K1 and the shaft imported as the
// overlay of `channel`; clicks an entity where the view draws it.
async function withShaft(channel: 1 | 2, k2Text = '', shape = SHAFT) {
  const { page, errors } = await openPage(browser, '/index.html', english);
  await page.setViewportSize({ width: 1400, height: 900 });
  const editor = page.locator('.vq-editor-column[data-channel="k1"] .cm-content');
  await editor.click();
  await page.keyboard.insertText(PROGRAM);
  if (k2Text) {
    await page.click('.vq-editor-column[data-channel="k2"] .cm-content');
    await page.keyboard.insertText(k2Text);
  }
  await page.waitForTimeout(400);

  await page.click('button[data-action="misc"]');
  await page.click('[data-menu="misc"] [data-entry="dxf-overlay"]');
  await page.waitForSelector('[data-panel="dxf-overlay"]');
  if (channel === 2) await page.click('[data-panel="dxf-overlay"] [data-tab="ch2"]');
  const path = join(mkdtempSync(join(tmpdir(), 'vq-cam-e2e-')), 'shaft.dxf');
  writeFileSync(path, dxfOf(shape));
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
  const summary = (await callCore(page, 'runPipeline', [{ textK1: PROGRAM, textK2: k2Text, config }])) as { viewBounds: unknown };
  const overlay = {
    dxf: { entities: shape.map(([x1, y1, x2, y2]) => ({ type: 'LINE', layer: '0', x1, y1, x2, y2 })) },
    zeroPoint: { x: 0, y: 0 }, offsetZ: 0, offsetX: 0, mirrorZ: false, mirrorX: false, scale: 1, diameterMode: false,
    visibleLayers: ['0'],
  };
  const pair = channel === 1 ? [overlay, null] : [null, overlay];
  const fit = (await callCore(page, 'dxfFitBox', [...pair, summary.viewBounds])) as Record<string, number>;
  const t = await callCore(page, 'fitView', [fit.minZ, fit.maxZ, fit.minX, fit.maxX, size.w, size.h]);
  const box = (await canvas.boundingBox())!;
  const screen = async (z: number, x: number) => {
    const p = (await callCore(page, 'toScreen', [z, x, t])) as { px: number; py: number };
    return { x: box.x + p.px, y: box.y + p.py };
  };
  // At `along` of the element's length from its first end.
  const clickEntity = async (i: number, along = 0.5) => {
    const [z0, x0, z1, x1] = shape[i];
    const p = await screen(z0 + (z1 - z0) * along, x0 + (x1 - x0) * along);
    await page.mouse.move(p.x, p.y);
    await page.waitForTimeout(120);
    await page.mouse.click(p.x, p.y);
    await page.waitForTimeout(60);
  };
  const pickShaft = async () => {
    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="cam-always"]');
    await page.waitForSelector('[data-cam-bar]');
    for (let i = 0; i < shape.length; i++) await clickEntity(i);
  };
  return { page, errors, editor, canvas, screen, clickEntity, pickShaft };
}

const editorText = (page: Page, channel: 'k1' | 'k2') =>
  page.$eval(`.vq-editor-column[data-channel="${channel}"] .cm-content`, (el) =>
    Array.from(el.querySelectorAll('.cm-line'), (l) => l.textContent ?? '').join('\n'));

describe('turning cycle generator', () => {
  it('picks the shaft, inserts whole lines at a mid-line caret and regenerates in one undo step', async () => {
    const { page, errors, editor, canvas, clickEntity } = await withShaft(1);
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
    expect(await page.textContent('[data-cam-preview]')).toContain('G1 Z-40.8 F0.2');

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

  it('generates for K2 while the caret sits in K1: the block lands in K2 and is remembered for K2', async () => {
    const K2 = 'G0 X40 Z2\nM30';
    const { page, errors, editor, pickShaft } = await withShaft(2, K2);
    // Only K2 has an overlay: picking starts on K2.
    await pickShaft();
    expect(await barText(page)).toContain('CH2');
    expect(await barText(page)).toContain('5 entities selected');
    await page.click('[data-cam-done]');
    await page.waitForSelector('.vq-cam-dialog');
    await editor.click();
    await page.keyboard.press('Control+End');
    await page.click('[data-cam-insert]');
    await page.waitForSelector('.vq-cam-dialog', { state: 'detached' });
    expect(await editorText(page, 'k1')).toBe(PROGRAM);
    const k2 = (await editorText(page, 'k2')).split('\n');
    expect(k2.slice(0, 2)).toEqual(['G0 X40 Z2', 'M30']);
    expect(k2[2]).toMatch(/^\( CAM-GEN:id=\S+ \)$/);
    expect(k2[k2.length - 1]).toMatch(/^\( CAM-GEN-END:id=\S+ \)$/);
    // The Misc menu's regeneration reopens it for K2.
    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="regenerate"]');
    await page.waitForSelector('.vq-cam-dialog');
    expect(await page.textContent('.vq-cam-dialog')).toContain('CH2');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('Escape ends the zero pick first and leaves the picked contour as it was', async () => {
    const { page, errors, canvas, clickEntity } = await withShaft(1);
    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="cam-always"]');
    await page.waitForSelector('[data-cam-bar]');
    await clickEntity(0);
    await clickEntity(1);
    await barShows(page, '2 entities selected');
    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="dxf-overlay"]');
    await page.click('[data-panel="dxf-overlay"] [data-action="zero"]');
    await page.waitForSelector('[data-panel="dxf-overlay"] [data-action="zero"][data-on="true"]');
    await canvas.focus();
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-panel="dxf-overlay"] [data-action="zero"][data-on="false"]');
    expect(await barText(page)).toContain('2 entities selected');
    await page.keyboard.press('Escape');
    await barShows(page, '1 entity selected');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('keeps the entered values through "Reselect contour" and regenerates from the right-click menu', async () => {
    const { page, errors, editor, screen, clickEntity, pickShaft } = await withShaft(1);
    await pickShaft();
    await page.click('[data-cam-done]');
    await page.waitForSelector('.vq-cam-dialog');
    await page.fill('.vq-cam-dialog input[data-field="stockXDia"]', '34');
    await page.fill('.vq-cam-dialog input[data-field="doc"]', '2');
    await page.click('.vq-cam-dialog [data-reselect]');
    await page.waitForSelector('[data-cam-bar]');
    expect(await page.isVisible('.vq-cam-dialog')).toBe(false);
    expect(await barText(page)).toContain('Click DXF entities');
    for (let i = 0; i < SHAFT.length; i++) await clickEntity(i);
    await page.click('[data-cam-done]');
    await page.waitForSelector('.vq-cam-dialog', { state: 'visible' });
    expect(await page.inputValue('.vq-cam-dialog input[data-field="stockXDia"]')).toBe('34');
    expect(await page.inputValue('.vq-cam-dialog input[data-field="doc"]')).toBe('2');
    expect(await page.textContent('[data-cam-preview]')).toContain('G0 X30. Z4.');

    // Before M30, where the program still runs.
    await editor.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Home');
    await page.click('[data-cam-insert]');
    await page.waitForSelector('.vq-cam-dialog', { state: 'detached' });
    const inserted = (await k1Text(page)).split('\n');
    expect(inserted.findIndex((l) => l.startsWith('( CAM-GEN:id='))).toBe(2);
    expect(inserted[inserted.length - 1]).toBe('M30');

    // A right click on the first pass (X30 from Z4 to Z-40.8) offers the block's regeneration.
    await page.waitForTimeout(600);
    const at = await screen(-30, 15);
    await page.mouse.move(at.x, at.y);
    await page.waitForTimeout(120);
    await page.mouse.click(at.x, at.y, { button: 'right' });
    await page.waitForSelector('[data-menu="canvas"] [data-entry="regenerate"]');
    expect(await page.textContent('[data-menu="canvas"] [data-entry="regenerate"]')).toContain('🔁');
    await page.click('[data-menu="canvas"] [data-entry="regenerate"]');
    await page.waitForSelector('.vq-cam-dialog');
    expect(await page.inputValue('.vq-cam-dialog input[data-field="stockXDia"]')).toBe('34');
    await page.fill('.vq-cam-dialog input[data-field="doc"]', '3');
    await page.click('[data-cam-insert]');
    await page.waitForSelector('[data-panel="confirm"]');
    await page.click('[data-panel="confirm"] [data-action="confirm"]');
    await page.waitForSelector('[data-panel="confirm"]', { state: 'detached' });
    const regenerated = (await k1Text(page)).split('\n');
    expect(regenerated.filter((l) => l.startsWith('( CAM-GEN:id=')).length).toBe(1);
    expect(regenerated.slice(0, 2)).toEqual(PROGRAM.split('\n').slice(0, 2));
    expect(regenerated[2]).toMatch(/^\( CAM-GEN:id=\S+ \)$/);
    expect(regenerated[2]).not.toBe(inserted[2]);
    expect(regenerated[regenerated.length - 1]).toBe('M30');
    expect(regenerated.join('\n')).toContain('Doc: 3mm');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('redoes a regeneration with Ctrl+Shift+Z as with Ctrl+Y', async () => {
    const { page, errors, editor, pickShaft } = await withShaft(1);
    await pickShaft();
    await page.click('[data-cam-done]');
    await page.waitForSelector('.vq-cam-dialog');
    await editor.click();
    await page.keyboard.press('Control+End');
    await page.click('[data-cam-insert]');
    await page.waitForSelector('.vq-cam-dialog', { state: 'detached' });
    const inserted = await k1Text(page);
    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="regenerate"]');
    await page.waitForSelector('.vq-cam-dialog');
    await page.fill('.vq-cam-dialog input[data-field="doc"]', '2');
    await page.click('[data-cam-insert]');
    await page.waitForSelector('[data-panel="confirm"]');
    await page.click('[data-panel="confirm"] [data-action="confirm"]');
    await page.waitForSelector('[data-panel="confirm"]', { state: 'detached' });
    const regenerated = await k1Text(page);
    expect(regenerated).not.toBe(inserted);
    await editor.click();
    for (const chord of ['Control+Shift+z', 'Control+Shift+Z', 'Control+y']) {
      await page.keyboard.press('Control+z');
      expect(await k1Text(page), chord).toBe(inserted);
      await page.keyboard.press(chord);
      expect(await k1Text(page), chord).toBe(regenerated);
    }
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('picks a short groove wall at the default zoom wherever the pointer is on it', async () => {
    const { page, errors, clickEntity } = await withShaft(1, '', GROOVE);
    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="cam-always"]');
    await page.waitForSelector('[data-cam-bar]');
    await clickEntity(0);
    await clickEntity(1);
    await barShows(page, '2 entities selected');
    // An element away from both ends is answered, not taken.
    await clickEntity(5);
    await page.waitForSelector('[data-cam-pick-note]');
    expect(await page.textContent('[data-cam-pick-note]')).toContain('does not join either end');
    expect(await barText(page)).toContain('2 entities selected');
    // Near the walls' ends, where the neighbours' ends lie within the snap radius.
    await clickEntity(2, 0.25);
    await barShows(page, '3 entities selected');
    expect(await page.$('[data-cam-pick-note]')).toBeNull();
    await clickEntity(3, 0.2);
    await barShows(page, '4 entities selected');
    await clickEntity(4, 0.75);
    await barShows(page, '5 entities selected');
    await clickEntity(5);
    await barShows(page, '6 entities selected');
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
