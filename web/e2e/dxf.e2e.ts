// Drawing overlays as served: the import through the hidden chooser and its
// dialog, the overlay drawn where the placement puts it, a zero click on a
// snapped corner, the size and binary refusals, and the tool path export
// through a stubbed save picker.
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

// A 100 × 50 rectangle of four lines on layer FRAME (colour 6, magenta), in
// CR LF lines and without a LAYER entry for its second layer.
const pairs = (...p: (string | number)[]) => p.map(String);
const line = (layer: string, x1: number, y1: number, x2: number, y2: number) =>
  pairs(0, 'LINE', 8, layer, 10, x1, 20, y1, 11, x2, 21, y2);
const RECTANGLE = [
  ...pairs(0, 'SECTION', 2, 'TABLES', 0, 'TABLE', 2, 'LAYER', 70, 1, 0, 'LAYER', 2, 'FRAME', 70, 0, 62, 6, 0, 'ENDTAB', 0, 'ENDSEC'),
  ...pairs(0, 'SECTION', 2, 'ENTITIES'),
  ...line('FRAME', 0, 0, 100, 0), ...line('FRAME', 100, 0, 100, 50), ...line('FRAME', 100, 50, 0, 50), ...line('FRAME', 0, 50, 0, 0),
  ...line('HIDDEN', 20, 20, 80, 30),
  ...pairs(0, 'ENDSEC', 0, 'EOF'),
].join('\r\n');

async function openOverlayPanel(page: Page) {
  await page.waitForSelector('button[data-action="misc"]');
  await page.click('button[data-action="misc"]');
  await page.click('[data-menu="misc"] [data-entry="dxf-overlay"]');
  await page.waitForSelector('[data-panel="dxf-overlay"]');
}

// Large files go to the browser by path: a buffer crosses the protocol as base64.
async function choose(page: Page, button: string, name: string, content: string | Buffer) {
  const path = join(mkdtempSync(join(tmpdir(), 'vq-dxf-e2e-')), name);
  writeFileSync(path, content);
  const chooser = page.waitForEvent('filechooser');
  await page.click(`[data-panel="dxf-overlay"] [data-action="${button}"]`);
  await (await chooser).setFiles(path);
}

const panelText = (page: Page, sel: string) => page.textContent(`[data-panel="dxf-overlay"] ${sel}`);

describe('drawing overlay', () => {
  it('imports through the chooser, draws where the placement maps and takes a zero click on a snapped corner', async () => {
    const { page, errors } = await openPage(browser, '/index.html', english);
    await page.setViewportSize({ width: 1400, height: 900 });
    await openOverlayPanel(page);
    expect(await panelText(page, '[data-state="empty"]')).toContain('No DXF overlay for CH1');

    await choose(page, 'import', 'frame.dxf', RECTANGLE);
    const dialog = '[data-dialog="dxf-import"]';
    await page.waitForSelector(dialog);
    expect(await page.textContent(`${dialog} [data-info="target"]`)).toBe('frame.dxf → CH1');
    const rows = await page.$$eval(`${dialog} [data-layer]`, (els) => els.map((e) => e.textContent));
    expect(rows).toEqual(['0ACI 7', 'FRAMEACI 6', 'HIDDENACI 7']);
    // Typing letters into the scale leaves no number: the import takes 1.
    await page.fill(`${dialog} [data-field="scale"]`, '');
    await page.type(`${dialog} [data-field="scale"]`, 'abc');
    await page.click(`${dialog} [data-layer="HIDDEN"] input`);
    await page.click(`${dialog} [data-action="confirm"]`);
    await page.waitForSelector(`${dialog}`, { state: 'detached' });
    expect(await panelText(page, '[data-info="count"]')).toBe('5 entities');
    expect(await page.inputValue('[data-panel="dxf-overlay"] [data-field="scale"]')).toBe('1');
    await page.waitForTimeout(400);

    // The view fitted to the rectangle: its sides carry the layer colour
    // where the core's transform puts them; the hidden layer's line does not show.
    const shot = await page.evaluate(() => {
      const c = document.querySelector('.vq-view-area canvas') as HTMLCanvasElement;
      const data = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
      const magenta: boolean[] = [];
      for (let i = 0; i < data.length; i += 4) magenta.push(data[i] > 70 && data[i + 2] > 70 && data[i + 1] < 60 && Math.abs(data[i] - data[i + 2]) < 40);
      return { w: c.width, h: c.height, cw: c.clientWidth, magenta };
    });
    expect(shot.cw).toBe(shot.w);
    // The fit the view made: the rectangle united with the empty program's bounds.
    const config = await callCore(page, 'DEFAULT_MACHINE_CONFIG', []);
    const summary = (await callCore(page, 'runPipeline', [{ textK1: '', textK2: '', config }])) as { viewBounds: unknown };
    const overlay = {
      dxf: { entities: [{ type: 'LINE', layer: 'FRAME', x1: 0, y1: 0, x2: 100, y2: 50 }] },
      zeroPoint: { x: 0, y: 0 }, offsetZ: 0, offsetX: 0, mirrorZ: false, mirrorX: false, scale: 1, diameterMode: false,
      visibleLayers: ['FRAME'],
    };
    const fit = (await callCore(page, 'dxfFitBox', [overlay, null, summary.viewBounds])) as Record<string, number>;
    const t = (await callCore(page, 'fitView', [fit.minZ, fit.maxZ, fit.minX, fit.maxX, shot.w, shot.h])) as { scale: number; tx: number; ty: number };
    const at = async (z: number, x: number) => (await callCore(page, 'toScreen', [z, x, t])) as { px: number; py: number };
    const near = (px: number, py: number, r = 2) => {
      for (let y = Math.round(py) - r; y <= Math.round(py) + r; y++)
        for (let x = Math.round(px) - r; x <= Math.round(px) + r; x++)
          if (x >= 0 && y >= 0 && x < shot.w && y < shot.h && shot.magenta[y * shot.w + x]) return true;
      return false;
    };
    const sides: [number, number, number, number][] = [[0, 0, 100, 0], [100, 0, 100, 50], [100, 50, 0, 50], [0, 50, 0, 0]];
    for (const [z0, x0, z1, x1] of sides) {
      let hits = 0;
      for (let k = 1; k < 20; k++) {
        const p = await at(z0 + ((z1 - z0) * k) / 20, x0 + ((x1 - x0) * k) / 20);
        if (near(p.px, p.py)) hits++;
      }
      expect(hits).toBeGreaterThan(14); // the line is dashed
    }
    for (const [z, x] of [[50, 25], [30, 22.5], [70, 27.5], [50, 60], [-10, 25]]) {
      const p = await at(z, x);
      expect(near(p.px, p.py, 1)).toBe(false);
    }

    // Zero point: a click 3 px beside the corner (100, 50) snaps onto it.
    await page.click('[data-panel="dxf-overlay"] [data-action="zero"]');
    expect(await page.getAttribute('[data-panel="dxf-overlay"] [data-action="zero"]', 'data-on')).toBe('true');
    const corner = await at(100, 50);
    const box = (await page.locator('.vq-view-area canvas').boundingBox())!;
    await page.mouse.move(box.x + corner.px + 3, box.y + corner.py - 2);
    await page.waitForTimeout(100);
    await page.mouse.click(box.x + corner.px + 3, box.y + corner.py - 2);
    expect(await panelText(page, '[data-info="zero"]')).toBe('Zero: DXF (100.000, 50.000)');
    expect(await page.getAttribute('[data-panel="dxf-overlay"] [data-action="zero"]', 'data-on')).toBe('false');

    // Escape in the view ends the zero-set mode before playback sees it.
    await page.click('[data-panel="dxf-overlay"] [data-action="zero"]');
    await page.locator('.vq-view-area canvas').focus();
    await page.keyboard.press('Escape');
    expect(await page.getAttribute('[data-panel="dxf-overlay"] [data-action="zero"]', 'data-on')).toBe('false');

    // The view's right-click menu opens the panel again after it was closed.
    await page.click('[data-panel="dxf-overlay"] [data-action="close"]');
    await page.click('.vq-view-area canvas', { button: 'right', position: { x: 400, y: 400 } });
    await page.click('[data-menu="canvas"] [data-entry="dxf-overlay"]');
    await page.waitForSelector('[data-panel="dxf-overlay"]');

    // The Misc entry is highlighted while the panel is open.
    await page.click('button[data-action="misc"]');
    expect(await page.getAttribute('[data-menu="misc"] [data-entry="dxf-overlay"]', 'data-active')).toBe('true');
    await page.click('button[data-action="misc"]');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('refuses a file over 20 MB and a binary drawing in the error strip, opening nothing', async () => {
    const { page, errors } = await openPage(browser, '/index.html', english);
    await openOverlayPanel(page);
    await choose(page, 'import', 'big.dxf', Buffer.alloc(20971521, 0x20));
    await page.waitForSelector('[data-panel="dxf-overlay"] [data-info="error"]');
    expect(await panelText(page, '[data-info="error"]')).toContain('File is too large (20.0 MB, limit 20 MB).');
    await page.click('[data-panel="dxf-overlay"] [data-action="clear-error"]');
    await page.waitForSelector('[data-panel="dxf-overlay"] [data-info="error"]', { state: 'detached' });

    await choose(page, 'import', 'solid.dxf', 'AutoCAD Binary DXF\r\n\u001a\u0000\u0000\u0000');
    await page.waitForSelector('[data-panel="dxf-overlay"] [data-info="error"]');
    expect(await panelText(page, '[data-info="error"]')).toContain('Binary DXF is not supported: save the drawing as ASCII DXF.');
    expect(await page.$('[data-dialog="dxf-import"]')).toBeNull();
    expect(await panelText(page, '[data-state="empty"]')).toContain('No DXF overlay for CH1');
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

describe('tool path export', () => {
  const stubPicker = async (page: Page) => {
    await english(page);
    await page.addInitScript(() => {
      const w = window as unknown as { __saved: { name: string; types: unknown; text: string }[]; showSaveFilePicker: unknown };
      w.__saved = [];
      w.showSaveFilePicker = async (options: { suggestedName: string; types: unknown }) => {
        const entry = { name: options.suggestedName, types: options.types, text: '' };
        w.__saved.push(entry);
        return {
          name: options.suggestedName,
          getFile: async () => new File([entry.text], options.suggestedName),
          createWritable: async () => ({ write: async (t: string) => void (entry.text += t), close: async () => undefined }),
        };
      };
    });
  };
  const exportThroughDialog = async (page: Page, split: boolean) => {
    await page.click('button[data-action="misc"]');
    await page.click('[data-menu="misc"] [data-entry="exportDxf"]');
    await page.waitForSelector('[data-dialog="dxf-export"]');
    if (split) await page.click('[data-dialog="dxf-export"] [data-option="splitByTool"]');
    await page.click('[data-dialog="dxf-export"] [data-action="export"]');
    await page.waitForSelector('[data-dialog="dxf-export"]', { state: 'detached' });
  };

  it('hands the stubbed save picker exactly the core’s text, and shows the note for an empty program', async () => {
    const { page, errors } = await openPage(browser, '/index.html', stubPicker);
    await page.waitForSelector('button[data-action="misc"]');
    await exportThroughDialog(page, false);
    await page.waitForSelector('.vq-toast');
    expect(await page.textContent('.vq-toast')).toContain('No toolpath to export.');

    const editor = page.locator('.vq-editor-column[data-channel="k1"] .cm-content');
    await editor.click();
    await page.keyboard.insertText('T0101\nG0 X40 Z5\nG1 Z-20 F0.2\nG2 X60 Z-30 R10\nM30\n');
    await page.waitForSelector('.vq-view-area canvas');
    await page.waitForTimeout(600);
    await exportThroughDialog(page, true);
    await page.waitForFunction(() => (window as unknown as { __saved: { text: string }[] }).__saved.some((s) => s.text !== ''));
    const saved = (await page.evaluate(() => (window as unknown as { __saved: unknown[] }).__saved)) as { name: string; types: unknown; text: string }[];
    const config = await callCore(page, 'DEFAULT_MACHINE_CONFIG', []);
    const t1 = await callCore(page, 'channelTransform', [config, 1]);
    const moves = await callCore(page, 'pipelineMoves', [1]);
    const expected = await callCore(page, 'buildToolpathDxf', [moves, [], { splitByTool: true, diameterMode: false }, t1, t1]);
    expect(saved).toEqual([
      { name: 'toolpath.dxf', types: [{ description: 'DXF Drawing', accept: { 'application/dxf': ['.dxf'] } }], text: expected },
    ]);
    expect(saved[0].text).toContain('\nCH1_T0101\n');
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
