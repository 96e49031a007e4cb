// The setup sheet window fed through storage as the main window feeds it: the
// waiting screen, a new hand-over keeping what the user typed, cost inputs
// written back, the XLS download read by LibreOffice and the print frame.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { baseUrl, dropFile, launchBrowser } from './browser';

const HANDOVER_KEY = 'setup-sheet-data';
const COSTS_KEY = 'setup-sheet-cost-overrides';

const K1 = [
  'O1234',
  'T0101 (<Ø50> ROUGH)',
  'G96 S180 M3',
  'G0 X50 Z2',
  'G1 Z-20 F0.25 M8',
  'T0202 (FINISH R0.4)',
  'G1 X40 Z-25 F0.15',
  'T0303',
  'G1 X30 Z-30 F0.1',
].join('\n');

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

interface Sheet {
  sheet: Page;
  writer: Page;
  errors: string[];
}

/** The sheet window and a second document of the same origin that writes storage as the main window does. */
async function openSheet(timezoneId?: string): Promise<Sheet> {
  const context = await browser.newContext({ timezoneId, acceptDownloads: true });
  const sheet = await context.newPage();
  const errors: string[] = [];
  sheet.on('console', (msg) => {
    if (msg.type() === 'error') errors.push(msg.text());
  });
  sheet.on('pageerror', (err) => errors.push(String(err)));
  await sheet.goto(baseUrl() + '/setup-sheet.html');
  await sheet.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
  const writer = await context.newPage();
  await writer.goto(baseUrl() + '/iso-tolerance.html');
  return { sheet, writer, errors };
}

/** A hand-over of the K1 text with moves from the page's own core. */
async function handover(page: Page, k1: string, extra: Record<string, unknown> = {}): Promise<string> {
  return page.evaluate(
    ([k1, extra]) => {
      const core = (window as unknown as { __velquorCore: { call(n: string, a: unknown[]): unknown } }).__velquorCore;
      const t = { xSign: 1, zSign: 1, zAdd: 0 };
      return JSON.stringify({
        rawK1: k1, rawK2: '', movesK1: core.call('interpretProgram', [k1]), movesK2: [], isDual: false,
        k1t: t, k2t: t, syncPoints: [], isOptimizeMode: false, isCostAnalysisMode: false, ...(extra as object),
      });
    },
    [k1, extra] as const,
  );
}

const write = (writer: Page, key: string, value: string | null) =>
  writer.evaluate(
    ([key, value]) => (value === null ? localStorage.removeItem(key!) : localStorage.setItem(key!, value)),
    [key, value] as const,
  );

const row = (key: string) => `tr[data-row="${key}"]`;
const cellText = (page: Page, rowKey: string, col: string) =>
  page.textContent(`${row(rowKey)} td[data-col="${col}"]`);

/** What the user does to the rows of the K1 sheet: an override, a hidden row and a manual row. */
async function editRows(sheet: Page) {
  await sheet.click(`${row('ch1:T0101')} td[data-col="description"] .ss-ov`);
  await sheet.fill(`${row('ch1:T0101')} td[data-col="description"] input`, 'MY TEXT');
  await sheet.keyboard.press('Enter');
  await sheet.click(`${row('ch1:T0202')} button[data-action="hide"]`);
  await sheet.click('[data-channel="ch1"] button[data-action="add-row"]');
  await sheet.fill('tr[data-manual] input[data-field="toolCode"]', 'T9999');
}

/** Those edits, still there. */
async function expectRowsKept(sheet: Page) {
  expect(await cellText(sheet, 'ch1:T0101', 'description')).toBe('MY TEXT↺');
  expect(await sheet.$(row('ch1:T0202'))).toBeNull();
  expect(await sheet.inputValue('tr[data-manual] input[data-field="toolCode"]')).toBe('T9999');
}

describe('setup sheet window', () => {
  it('waits for the hand-over, then keeps header, overrides, hidden and manual rows across new ones', async () => {
    const { sheet, writer, errors } = await openSheet();
    expect(await sheet.$('[data-state="waiting"]')).not.toBeNull();

    await write(writer, HANDOVER_KEY, await handover(sheet, K1));
    await sheet.waitForSelector('[data-state="data"]');
    expect(await sheet.inputValue('input[data-field="program"]')).toBe('O1234');
    // The program's own numbers, unrounded; no cost columns outside the modes.
    expect(await cellText(sheet, 'ch1:T0101', 'speed')).toBe('180 m/min');
    expect(await cellText(sheet, 'ch1:T0101', 'description')).toBe('<Ø50> ROUGH');
    expect(await sheet.$('th[data-col="numEdges"]')).toBeNull();
    // The drawing is an image the documents' content policy lets through.
    await sheet.waitForFunction(() => (document.querySelector('img[data-drawing]') as HTMLImageElement)?.naturalWidth > 0);

    await sheet.fill('input[data-field="operator"]', 'Ann');
    await editRows(sheet);

    // The main window removes the record before writing: the sheet waits meanwhile.
    await write(writer, HANDOVER_KEY, null);
    await sheet.waitForSelector('[data-state="waiting"]');
    await write(writer, HANDOVER_KEY, await handover(sheet, K1.replace('O1234', 'O5555').replace('F0.25', 'F0.3')));
    await sheet.waitForSelector('[data-state="data"]');
    expect(await sheet.inputValue('input[data-field="program"]')).toBe('O1234');
    expect(await sheet.inputValue('input[data-field="operator"]')).toBe('Ann');
    await expectRowsKept(sheet);
    expect(await sheet.textContent('[data-channel="ch1"] .ss-channel-title')).toBe('CH1 (3 tools)');

    // An unreadable hand-over keeps what is shown.
    await write(writer, HANDOVER_KEY, '{"rawK1": 7}');
    await sheet.waitForTimeout(200);
    expect(await sheet.$(row('ch1:T0101'))).not.toBeNull();

    await sheet.click(`${row('ch1:T0101')} button[data-action="reset"]`);
    expect(await cellText(sheet, 'ch1:T0101', 'description')).toBe('<Ø50> ROUGH');
    expect(errors).toEqual([]);
    await sheet.context().close();
  });

  it('writes cost inputs back whole and keeps entries the main window dropped out', async () => {
    const { sheet, writer, errors } = await openSheet();
    await write(writer, HANDOVER_KEY, await handover(sheet, K1, { isCostAnalysisMode: true }));
    await sheet.waitForSelector('[data-state="data"]');
    await sheet.click('button[data-action="columns"]');
    for (const c of ['numEdges', 'costPerInsert', 'toolLife', 'costPerPart']) await sheet.check(`input[data-column="${c}"]`);
    await sheet.mouse.click(5, 300); // a press outside closes the picker
    expect(await sheet.$('[data-panel="columns"]')).toBeNull();

    const cost = (field: string) => `${row('ch1:T0101')} [data-cost="${field}"]`;
    const stored = () => sheet.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), COSTS_KEY);
    await sheet.fill(cost('numEdges'), '4');
    await sheet.fill(cost('costPerInsert'), '12');
    await sheet.fill(cost('toolLifePerEdge'), '100');
    await sheet.press(cost('toolLifePerEdge'), 'Tab');
    expect(await stored()).toEqual({ 'ch1:T0101': { numEdges: 4, costPerInsert: 12, toolLifePerEdge: 100 } });
    expect(await cellText(sheet, 'ch1:T0101', 'costPerPart')).toBe('0.0300');

    await sheet.fill(cost('costPerInsert'), '');
    await sheet.press(cost('costPerInsert'), 'Tab');
    expect(await stored()).toEqual({ 'ch1:T0101': { numEdges: 4, toolLifePerEdge: 100 } });
    expect(await cellText(sheet, 'ch1:T0101', 'costPerPart')).toBe('—');

    // The main window drops channel 1 after loading a new program there.
    await write(writer, COSTS_KEY, JSON.stringify({ 'ch2:T0101': { numEdges: 2 } }));
    await sheet.waitForFunction((sel) => (document.querySelector(sel) as HTMLInputElement).value === '', cost('numEdges'));
    await sheet.fill(cost('costPerInsert'), '5');
    await sheet.press(cost('costPerInsert'), 'Tab');
    expect(await stored()).toEqual({ 'ch2:T0101': { numEdges: 2 }, 'ch1:T0101': { costPerInsert: 5 } });
    expect(errors).toEqual([]);
    await sheet.context().close();
  });

  it('prints through a hidden frame titled with the program', async () => {
    const { sheet, writer, errors } = await openSheet();
    await write(writer, HANDOVER_KEY, await handover(sheet, K1));
    await sheet.waitForSelector('[data-state="data"]');
    await sheet.click('button[data-action="print"]');
    const frame = await sheet.waitForFunction(() => {
      const f = document.querySelector('iframe');
      return f && f.contentDocument?.title ? { title: f.contentDocument.title, style: f.getAttribute('style') } : null;
    });
    const { title, style } = (await frame.jsonValue())!;
    expect(title).toBe('Setup Sheet — O1234');
    expect(style).toContain('width:1400px;height:900px');
    expect(errors).toEqual([]);
    await sheet.context().close();
  });

  it('exports an XLS that LibreOffice reads with the text as text and the date of a zone west of UTC', async () => {
    const { sheet, writer, errors } = await openSheet('America/Los_Angeles');
    await write(writer, HANDOVER_KEY, await handover(sheet, K1));
    await sheet.waitForSelector('[data-state="data"]');
    // The date starts as the local date of the window's zone.
    const today = await sheet.evaluate(() => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    });
    expect(await sheet.inputValue('input[data-field="date"]')).toBe(today);
    await sheet.fill('input[data-field="date"]', '2026-12-14');

    const download = sheet.waitForEvent('download');
    await sheet.click('button[data-action="export-xls"]');
    const file = await download;
    expect(file.suggestedFilename()).toBe('setup-sheet-O1234.xls');
    const dir = mkdtempSync(join(tmpdir(), 'vq-setup-sheet-'));
    try {
      const xls = join(dir, 'sheet.xls');
      await file.saveAs(xls);
      // A profile of its own, so a LibreOffice running elsewhere does not take the job.
      const convert = spawnSync(
        'soffice',
        ['--headless', `-env:UserInstallation=file://${join(dir, 'profile')}`, '--convert-to',
          'csv:Text - txt - csv (StarCalc):44,34,76', '--outdir', dir, xls],
        { encoding: 'utf8', timeout: 240000 },
      );
      expect(convert.status, convert.stderr).toBe(0);
      const csv = readFileSync(join(dir, readdirSync(dir).find((f: string) => f.endsWith('.csv'))!), 'utf8');
      expect(csv).toContain('<Ø50> ROUGH');
      expect(csv).toContain('Date14. 12. 2026');
      expect(csv).toContain('180 m/min');
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    expect(errors).toEqual([]);
    await sheet.context().close();
  }, 300000);
});

/**
 * The main window of `context` with `program` dropped into K1, and the sheet
 * it opens from its menu; `sendAgain` drops another program, asks for the
 * sheet again and waits until the sheet shows `description` in `rowKey`.
 */
async function sheetFromMainWindow(context: BrowserContext, name: string, program: string) {
  const main = await context.newPage();
  const errors: string[] = [];
  main.on('pageerror', (err) => errors.push(String(err)));
  await main.goto(baseUrl() + '/index.html');
  await main.waitForSelector('.vq-editor-column[data-channel="k1"] .cm-content');
  await main.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
  await dropFile(main, name, program, 0.2);
  await main.waitForSelector('.vq-view-area canvas', { timeout: 10000 });
  const generate = async () => {
    await main.click('button[data-action="misc"]');
    await main.click('[data-menu="misc"] [data-entry="setupSheet"]');
  };
  const popup = main.waitForEvent('popup');
  await generate();
  const sheet = await popup;
  sheet.on('pageerror', (err) => errors.push(String(err)));
  await sheet.waitForSelector('[data-state="data"]', { timeout: 20000 });
  const sendAgain = async (next: string, rowKey: string, description: string) => {
    await dropFile(main, name, next, 0.2);
    await main.waitForFunction((d) => document.querySelector('.cm-content')?.textContent?.includes(d), description);
    await main.waitForTimeout(800);
    await generate();
    await sheet.waitForFunction(
      ([key, d]) => document.querySelector(`tr[data-row="${key}"] td[data-col="description"]`)?.textContent === d,
      [rowKey, description] as const,
      { timeout: 20000 },
    );
  };
  return { main, sheet, errors, sendAgain };
}

describe('the sheet opened from the main window outside the shell', () => {
  it('keeps header, overrides, hidden and manual rows when the programs are sent again', async () => {
    const context = await browser.newContext();
    const { sheet, errors, sendAgain } = await sheetFromMainWindow(context, 'shaft.nc', K1);

    for (const [name, value] of [['operator', 'Ann'], ['stock', 'C45 ø52'], ['notes', 'Rev B']]) {
      await sheet.fill(`input[data-field="${name}"]`, value);
    }
    await editRows(sheet);
    // A document loaded again would not carry this.
    await sheet.evaluate(() => ((window as unknown as { sameDocument?: boolean }).sameDocument = true));

    await sendAgain(K1.replace('T0303', 'T0303 (NEW TOOL)'), 'ch1:T0303', 'NEW TOOL');
    expect(context.pages().length).toBe(2);
    expect(await sheet.evaluate(() => (window as unknown as { sameDocument?: boolean }).sameDocument)).toBe(true);
    const header = [];
    for (const name of ['program', 'operator', 'stock', 'notes']) header.push(await sheet.inputValue(`input[data-field="${name}"]`));
    expect(header).toEqual(['O1234', 'Ann', 'C45 ø52', 'Rev B']);
    await expectRowsKept(sheet);
    expect(errors).toEqual([]);
    await context.close();
  }, 60000);
});

describe('a hand-over longer than the storage takes', () => {
  /** A program of about `count` lines with twelve tools, each line a move. */
  const longProgram = (count: number, first: string) => {
    const out = ['%', 'O7000'];
    let tool = 1;
    while (out.length < count) {
      const t = String(tool).padStart(2, '0');
      out.push(`T${t}${t} (${tool === 1 ? first : 'TOOL ' + t})`, 'G96 S180 M3', 'G0 X80 Z2');
      for (let p = 0; p < 40; p++) out.push(`G1 X${(70 - p * 0.5).toFixed(2)} F0.2`, `Z${-30 - (p % 7)}`, 'G0 Z2.');
      tool = (tool % 12) + 1;
    }
    out.push('M30');
    return out.join('\n');
  };

  it('reaches the sheet from the main window, a second one too, with the record key left empty', async () => {
    const context = await browser.newContext();
    // Storage refuses any value above 100,000 characters, as WebKit's quota refuses a long pair of programs.
    await context.addInitScript(() => {
      const set = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key: string, value: string) {
        if (String(value).length > 100000) throw new DOMException('quota', 'QuotaExceededError');
        set.call(this, key, value);
      };
    });
    const { main, sheet, errors, sendAgain } = await sheetFromMainWindow(
      context, 'long.nc', longProgram(3000, 'FIRST LONG'),
    );
    expect(await cellText(sheet, 'ch1:T0101', 'description')).toBe('FIRST LONG');
    expect(await sheet.$$eval('tr[data-row]', (rows) => rows.length)).toBe(12);
    // The record key stays empty (nothing older is left there), the notice names the record's length.
    const stored = await main.evaluate(() => [localStorage.getItem('setup-sheet-data'), localStorage.getItem('setup-sheet-data-large')]);
    expect(stored[0]).toBeNull();
    expect(JSON.parse(stored[1]!).length).toBeGreaterThan(100000);
    expect(await main.$('.vq-toast')).toBeNull();

    // A second long program while the sheet is open.
    await sendAgain(longProgram(3000, 'SECOND LONG'), 'ch1:T0101', 'SECOND LONG');
    expect(errors).toEqual([]);
    await context.close();
  }, 120000);
});
