// Optimise mode as served: entering and leaving with and without a K2
// program, and the comparison report of two programs with cost inputs, a
// quantity and section choices that survive a reload, and its printout
// through the hidden frame (timing, page size).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, openPage } from './browser';
import { expectFramePrint, printedDocuments, printedPageSizes, stubFramePrint } from './print-frame';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const ONE_CHANNEL = JSON.stringify({ mode: '1-channel', cncDialect: 'fanuc' });
const COSTS_KEY = 'setup-sheet-cost-overrides';

const block = (tool: string, x: number, feed: string) => [tool, `G0 X${x} Z5`, `G1 Z-20 F${feed} S1000`];
const ORIGINAL = ['O1000', ...block('T0101', 50, '0.25'), ...block('T0202', 60, '0.2'), ...block('T0303', 70, '0.2')].join('\n');
const OPTIMIZED = ['O1000', ...block('T0101', 50, '0.2'), ...block('T0202', 60, '0.2'), ...block('T0404', 70, '0.3')].join('\n');

let browser: Browser;
let work: string;
beforeAll(async () => {
  browser = await launchBrowser();
  work = mkdtempSync(join(tmpdir(), 'vq-optimize-'));
});
afterAll(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

async function openWorkspace(config = ONE_CHANNEL): Promise<{ page: Page; errors: string[] }> {
  const watched = await openPage(browser, '/index.html', async (page) => {
    await page.addInitScript(([k, v]) => {
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem(k, v);
      // The mode's introduction has its own test.
      localStorage.setItem('onboarding-optimize-mode-seen', 'true');
    }, [CONFIG_KEY, config]);
  });
  await watched.page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  return watched;
}

const editorText = (page: Page, channel: 'k1' | 'k2') =>
  page.$eval(`.vq-editor-column[data-channel="${channel}"] .cm-content`, (el) =>
    Array.from(el.querySelectorAll('.cm-line'), (l) => l.textContent ?? '').join('\n'),
  );

async function typeInto(page: Page, channel: 'k1' | 'k2', text: string) {
  await page.click(`.vq-editor-column[data-channel="${channel}"] .cm-content`);
  await page.keyboard.type(text);
}

async function miscEntry(page: Page, id: string) {
  await page.click('button[data-action="misc"]');
  await page.click(`[data-menu="misc"] [data-entry="${id}"]`);
}

const banner = (page: Page) => page.$('[data-banner="optimize"]');

describe('optimise mode', () => {
  it('enters with an empty K2, leaves a blank K2 without asking and asks before dropping a program', async () => {
    const { page, errors } = await openWorkspace();
    expect(await page.$('.vq-editor-column[data-channel="k2"]')).toBeNull();
    await miscEntry(page, 'optimize-mode');
    await page.waitForSelector('[data-banner="optimize"]');
    expect(await page.$('.vq-editor-column[data-channel="k2"]')).not.toBeNull();

    await page.click('[data-banner="optimize"] [data-action="exit"]');
    expect(await page.$('[data-panel="confirm"]')).toBeNull();
    expect(await banner(page)).toBeNull();

    await miscEntry(page, 'optimize-mode');
    await typeInto(page, 'k2', 'G0 X10 Z5');
    await page.click('[data-banner="optimize"] [data-action="exit"]');
    await page.waitForSelector('[data-panel="confirm"]');
    expect(await page.textContent('[data-panel="confirm"]')).toContain('Exit Optimize Mode');
    await page.click('[data-panel="confirm"] [data-action="cancel"]');
    expect(await banner(page)).not.toBeNull();
    expect(await editorText(page, 'k2')).toBe('G0 X10 Z5');

    await page.click('[data-banner="optimize"] [data-action="exit"]');
    await page.click('[data-panel="confirm"] [data-action="confirm"]');
    expect(await banner(page)).toBeNull();
    expect(await page.$('.vq-editor-column[data-channel="k2"]')).toBeNull();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('is greyed out with two channels shown and asks before dropping a K2 program one channel hides', async () => {
    const { page, errors } = await openWorkspace(JSON.stringify({ mode: '2-channel', cncDialect: 'fanuc' }));
    await page.click('button[data-action="misc"]');
    expect(await page.$eval('[data-menu="misc"] [data-entry="optimize-mode"]', (b) => (b as HTMLButtonElement).disabled)).toBe(true);
    await page.click('button[data-action="misc"]');
    await typeInto(page, 'k2', 'G0 X10 Z5');
    await miscEntry(page, 'machine-config');
    await page.click('[data-panel="machine-config"] [data-radio="mode:1-channel"] input');
    await page.click('[data-panel="machine-config"] [data-action="confirm"]');
    await page.waitForSelector('.vq-editor-column[data-channel="k2"]', { state: 'detached' });

    await miscEntry(page, 'optimize-mode');
    await page.waitForSelector('[data-panel="confirm"]');
    expect(await page.textContent('[data-panel="confirm"]')).toContain('The K2 channel has content.');
    await page.click('[data-panel="confirm"] [data-action="cancel"]');
    expect(await banner(page)).toBeNull();
    await miscEntry(page, 'optimize-mode');
    await page.click('[data-panel="confirm"] [data-action="confirm"]');
    await page.waitForSelector('[data-banner="optimize"]');
    expect(await editorText(page, 'k2')).toBe('');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('lets a dialect without a second channel compare two programs', async () => {
    const { page } = await openWorkspace(JSON.stringify({ mode: '2-channel', cncDialect: 'fagor' }));
    expect(await page.$('.vq-editor-column[data-channel="k2"]')).toBeNull();
    await miscEntry(page, 'optimize-mode');
    await page.waitForSelector('.vq-editor-column[data-channel="k2"]');
    await page.context().close();
  });

  it('compares two programs with their cost inputs, a batch and the chosen sections', async () => {
    const { page, errors } = await openWorkspace();
    await typeInto(page, 'k1', ORIGINAL);
    await miscEntry(page, 'optimize-mode');
    await typeInto(page, 'k2', OPTIMIZED);
    // The setup sheet window writes the cost inputs; the workspace follows the key.
    await page.evaluate(
      ([key, value]) => {
        localStorage.setItem(key, value);
        window.dispatchEvent(new StorageEvent('storage', { key }));
      },
      [COSTS_KEY, JSON.stringify({ 'ch1:T0101': { numEdges: 4, costPerInsert: 12, toolLifePerEdge: 100 }, 'ch2:T0101': { numEdges: 4, costPerInsert: 12, toolLifePerEdge: 200 } })],
    );
    await page.waitForTimeout(800); // the programs are interpreted after the typing stops
    await page.click('[data-banner="optimize"] [data-action="report"]');
    await page.waitForSelector('[data-panel="optimize-report"]');

    const statuses = await page.$$eval('[data-panel="optimize-report"] tr[data-tool]', (rows) =>
      rows.map((r) => `${r.getAttribute('data-tool')} ${r.querySelector('[data-status]')?.getAttribute('data-status')}`),
    );
    expect(statuses).toEqual(['T0101 Changed', 'T0202 Same', 'T0404 Added', 'T0303 Removed']);
    const costCard = await page.textContent('[data-card="cost-per-part"]');
    expect(costCard).toContain('0.0300');
    expect(costCard).toContain('0.0150');
    expect(await page.$('[data-card="batch-time"]')).toBeNull();

    await page.fill('[data-panel="optimize-report"] [data-field="quantity"]', '1000');
    await page.waitForSelector('[data-card="batch-cost"]');
    expect(await page.textContent('[data-card="batch-cost"]')).toContain('36.0000');
    expect(await page.$('[data-report-section="chart"]')).toBeNull();

    await page.click('[data-panel="optimize-report"] [data-action="sections"]');
    await page.check('[data-popover="sections"] [data-section="chart"]');
    await page.waitForSelector('[data-report-section="chart"] svg rect[data-segment="cutting"]');
    expect(errors).toEqual([]);

    await page.reload();
    await page.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
    await miscEntry(page, 'optimize-mode');
    await page.click('[data-banner="optimize"] [data-action="report"]');
    await page.waitForSelector('[data-panel="optimize-report"]');
    expect(await page.$('[data-report-section="chart"]')).not.toBeNull();
    expect(await page.$('[data-report-section="energy"]')).toBeNull();
    await page.context().close();
  });

  it('shows the figures of two long programs, built in slices, as the programs given whole have them', async () => {
    const { page, errors } = await openWorkspace();
    // Together far over the length priced at once.
    const long = (feed: string, last: string) =>
      ['O2000', ...Array.from({ length: 12 }, (_, t) => {
        const tool = t === 11 ? last : `T${String(t + 1).padStart(2, '0')}01`;
        return [`${tool} (ROUGH CNMG120408 R0.8)`, 'G96 S180 M3', 'G0 X80 Z2',
          ...Array.from({ length: 900 }, (_, i) => `G1 X${20 + (i % 40)}.125 Z-${i % 90}.5 F${feed}`)];
      }).flat(), 'M30'].join('\n');
    const texts = [long('0.25', 'T1201'), long('0.3', 'T1301')];
    for (const [channel, text] of [['k1', texts[0]], ['k2', texts[1]]] as const) {
      if (channel === 'k2') await miscEntry(page, 'optimize-mode');
      await page.setInputFiles(`.vq-file-bar[data-channel="${channel}"] input[type="file"]`, {
        name: `${channel}.nc`, mimeType: 'text/plain', buffer: Buffer.from(text),
      });
    }
    await page.waitForFunction(async () => {
      const s = (window as unknown as { __velquorCore: { call(n: string, a: unknown[]): { running: boolean; k2: { moveCount: number } } } })
        .__velquorCore.call('pipelineSummary', []);
      return !s.running && s.k2.moveCount > 10000;
    });
    await page.waitForTimeout(800);
    await page.click('[data-banner="optimize"] [data-action="report"]');
    await page.waitForSelector('[data-panel="optimize-report"] tr[data-tool]');
    const rows = await page.$$eval('[data-panel="optimize-report"] tr[data-tool]', (rs) =>
      rs.map((r) => Array.from(r.querySelectorAll('td'), (c) => c.textContent).join(' ')),
    );
    const expected = (await page.evaluate((texts) => {
      const core = (window as unknown as { __velquorCore: { call(n: string, a: unknown[]): unknown } }).__velquorCore;
      const data = core.call('pipelineOptimizeSetupData', texts) as { original: unknown; optimized: unknown };
      const c = core.call('compareTools', [data.original, data.optimized, {}, {}]) as {
        toolDiffs: { toolCode: string; inOriginal: boolean; inOptimized: boolean; hasParamChange: boolean; original: { estTimeMinutes: number } | null; optimized: { estTimeMinutes: number } | null }[];
      };
      const mins = (e: { estTimeMinutes: number } | null) => (e ? (core.call('formatMinutes', [e.estTimeMinutes]) as string) : '—');
      return c.toolDiffs.map((d) => [d.toolCode, mins(d.original), mins(d.optimized), !d.inOriginal ? 'Added' : !d.inOptimized ? 'Removed' : d.hasParamChange ? 'Changed' : 'Same']);
    }, texts)) as string[][];
    expect(rows.map((r) => r.split(' '))).toEqual(
      expected.map(([tool, orig, opt, status]) => [tool, orig, opt, expect.any(String), '—', '—', '—', status]),
    );
    expect(rows).toHaveLength(13);
    expect(await page.textContent('[data-panel="optimize-report"] [data-field="program"]')).toBe('O2000');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('prints the report through the frame in either orientation', async () => {
    const { page, errors } = await openWorkspace();
    await typeInto(page, 'k1', ORIGINAL);
    await miscEntry(page, 'optimize-mode');
    await typeInto(page, 'k2', OPTIMIZED);
    await page.waitForTimeout(800);
    await page.click('[data-banner="optimize"] [data-action="report"]');
    await page.waitForSelector('[data-panel="optimize-report"]');
    await stubFramePrint(page);
    for (const landscape of [true, false]) {
      if (!landscape) await page.uncheck('[data-panel="optimize-report"] [data-field="landscape"]');
      await expectFramePrint(page, () => page.click('[data-panel="optimize-report"] [data-action="print"]'));
    }
    const printed = await printedDocuments(page);
    expect(printed[0]).toContain('Optimize Report — O1000</h2>');
    for (const tool of ['T0101', 'T0202', 'T0303', 'T0404']) expect(printed[0]).toContain(`<td><b>${tool}</b></td>`);
    expect(await printedPageSizes(page, printed, work, 'optimize')).toEqual(['842x595', '595x842']);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
