// The snippet library and the Tab trigger in the served main window: expansion
// and its undo, both channels after mode changes, a trigger saved a moment
// ago, the fill-in form, export and import, storage that is corrupt or
// refuses writes, and the cycle drawings as inert images.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { callCore, launchBrowser, openPage } from './browser';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const SNIPPETS_KEY = 'gcode-simulator-snippets';
const TWO_CHANNELS = JSON.stringify({ mode: '2-channel', cncDialect: 'fanuc' });
const LIBRARY = '[data-panel="snippets"]';
const DIALOG = '[data-panel="machine-config"]';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

interface Seed {
  snippets?: string;
  failingWrites?: boolean;
}

async function openWorkspace(seed: Seed = {}) {
  const watched = await openPage(browser, '/index.html', async (page) => {
    await page.addInitScript(
      ([configKey, config, key, snippets, failing]) => {
        localStorage.setItem(configKey as string, config as string);
        if (snippets !== null) localStorage.setItem(key as string, snippets as string);
        if (failing) {
          const set = Storage.prototype.setItem;
          Storage.prototype.setItem = function (k: string, v: string) {
            if (k === key) throw new DOMException('quota', 'QuotaExceededError');
            return set.call(this, k, v);
          };
        }
      },
      [CONFIG_KEY, TWO_CHANNELS, SNIPPETS_KEY, seed.snippets ?? null, !!seed.failingWrites] as const,
    );
  });
  await watched.page.waitForSelector('.vq-editor-column[data-channel="k2"] .cm-content');
  await watched.page.waitForFunction(() => (window as unknown as { __velquorCore?: unknown }).__velquorCore);
  return watched;
}

const editor = (channel: 'k1' | 'k2') => `.vq-editor-column[data-channel="${channel}"] .cm-content`;
const editorText = (page: Page, channel: 'k1' | 'k2') =>
  page.$eval(editor(channel), (el) => Array.from(el.querySelectorAll('.cm-line'), (l) => l.textContent ?? '').join('\n'));

async function typeInto(page: Page, channel: 'k1' | 'k2', text: string) {
  await page.click(editor(channel));
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

async function builtinCode(page: Page, id: string): Promise<string> {
  const list = (await callCore(page, 'BUILTIN_SNIPPETS', [])) as { id: string; code: string }[];
  return list.find((s) => s.id === id)!.code;
}

const inEditor = (page: Page, channel: 'k1' | 'k2') =>
  page.evaluate((c) => !!document.activeElement?.closest(`.vq-editor-column[data-channel="${c}"]`), channel);

async function openLibrary(page: Page) {
  await page.click('button[data-action="misc"]');
  await page.click('[data-menu="misc"] [data-entry="snippet-always"]');
  await page.waitForSelector(LIBRARY);
}

async function setMode(page: Page, mode: '1-channel' | '2-channel') {
  await page.click('button[data-action="misc"]');
  await page.click('[data-menu="misc"] [data-entry="machine-config"]');
  await page.waitForSelector(DIALOG);
  await page.click(`${DIALOG} [data-radio="mode:${mode}"] input`);
  await page.click(`${DIALOG} [data-action="confirm"]`);
  await page.waitForSelector('.vq-editor-column[data-channel="k2"]', { state: mode === '1-channel' ? 'detached' : 'attached' });
}

async function saveSnippet(page: Page, fields: { name: string; trigger?: string; code: string }) {
  await page.click(`${LIBRARY} [data-action="new"]`);
  await page.waitForSelector('.vq-snippet-save');
  await page.fill('.vq-snippet-save [data-field="name"]', fields.name);
  if (fields.trigger) await page.fill('.vq-snippet-save [data-field="trigger"]', fields.trigger);
  await page.fill('.vq-snippet-save [data-field="code"]', fields.code);
  await page.click('.vq-snippet-save [data-action="save"]');
}

const cardIds = (page: Page) => page.$$eval(`${LIBRARY} .vq-snippet-card`, (els) => els.map((e) => e.getAttribute('data-snippet-id')));

describe('Tab trigger', () => {
  it('expands g71 as one undo step, leaves (g71 alone and lets that Tab move the focus', async () => {
    const { page, errors } = await openWorkspace();
    const g71 = await builtinCode(page, 'builtin-g71');
    await typeInto(page, 'k1', 'g71');
    await page.keyboard.press('Tab');
    expect(await editorText(page, 'k1')).toBe(g71);
    expect(await inEditor(page, 'k1')).toBe(true);
    await page.keyboard.press('Control+z');
    expect(await editorText(page, 'k1')).toBe('g71');

    // Upper case expands too; a word not starting at a blank does not.
    await page.keyboard.type(' G71');
    await page.keyboard.press('Tab');
    expect(await editorText(page, 'k1')).toBe(`g71 ${g71}`);
    await page.keyboard.press('Control+z');
    await page.keyboard.type('\n(g71');
    await page.keyboard.press('Tab');
    expect(await editorText(page, 'k1')).toBe('g71 G71\n(g71');
    expect(await inEditor(page, 'k1')).toBe(false);
    expect(errors).toEqual([]);
  });

  it('expands in K1 and K2 after two -> one -> two channels', async () => {
    const { page, errors } = await openWorkspace();
    await setMode(page, '1-channel');
    await setMode(page, '2-channel');
    const g70 = await builtinCode(page, 'builtin-g70');
    for (const channel of ['k1', 'k2'] as const) {
      await typeInto(page, channel, 'g70');
      await page.keyboard.press('Tab');
      await page.waitForFunction(
        ([sel, code]) => Array.from(document.querySelectorAll(`${sel} .cm-line`), (l) => l.textContent).join('\n').endsWith(code as string),
        [editor(channel), g70] as const,
      );
    }
    expect(errors).toEqual([]);
  });

  it('expands a trigger saved a moment ago', async () => {
    const { page, errors } = await openWorkspace();
    await openLibrary(page);
    await saveSnippet(page, { name: 'Safe start', trigger: 'Safe X', code: 'G40 G80\nG99' });
    await page.waitForSelector('.vq-snippet-save', { state: 'detached' });
    const stored = await page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? '[]'), SNIPPETS_KEY);
    expect(stored.map((s: { trigger: string }) => s.trigger)).toEqual(['safex']);
    // A second user snippet with that trigger is refused, naming the first.
    await saveSnippet(page, { name: 'Other', trigger: 'safex', code: 'G0' });
    await page.waitForSelector('.vq-snippet-save .vq-snippet-save-error');
    expect(await page.textContent('.vq-snippet-save .vq-snippet-save-error')).toBe(
      'Trigger "safex" is already used by "Safe start". Choose a different trigger or clear the field.',
    );
    await page.keyboard.press('Escape');
    await page.waitForSelector('.vq-snippet-save', { state: 'detached' });
    expect(await page.$(LIBRARY)).not.toBeNull();
    await typeInto(page, 'k1', 'safex');
    await page.keyboard.press('Tab');
    expect(await editorText(page, 'k1')).toBe('G40 G80\nG99');
    expect(errors).toEqual([]);
  });
});

describe('snippet library', () => {
  it('inserts G75 through the form at the caret and closes', async () => {
    const { page, errors } = await openWorkspace();
    await typeInto(page, 'k2', 'N10\n');
    await openLibrary(page);
    await page.fill(`${LIBRARY} [data-field="search"]`, 'g75');
    expect(await cardIds(page)).toEqual(['builtin-g75']);
    await page.click(`${LIBRARY} [data-snippet-id="builtin-g75"] [data-action="insert"]`);
    await page.waitForSelector('.vq-snippet-fill');
    await page.fill('.vq-snippet-fill [data-placeholder="peck_depth_mm"]', '0.5');
    await page.fill('.vq-snippet-fill [data-placeholder="step_over_mm"]', '2');
    await page.click('.vq-snippet-fill [data-action="insert"]');
    await page.waitForSelector(LIBRARY, { state: 'detached' });
    expect(await page.$('.vq-snippet-fill')).toBeNull();
    // Fields left empty leave their words out: no bare address.
    expect(await editorText(page, 'k2')).toBe('N10\n(G75 PECK GROOVING CYCLE)\nG75\nG75 P500 Q2000');
    expect(errors).toEqual([]);
  });

  it('fills the tool block form: padding, a checked retract and two selects', async () => {
    const { page, errors } = await openWorkspace();
    await openLibrary(page);
    await page.click(`${LIBRARY} [data-snippet-id="builtin-tool-block"] [data-action="insert"]`);
    const form = '.vq-snippet-fill';
    await page.waitForSelector(form);
    expect(await page.isChecked(`${form} [data-placeholder="home_retract"]`)).toBe(true);
    expect(await page.inputValue(`${form} [data-placeholder="spindle_mode"]`)).toBe('G97');
    await page.fill(`${form} [data-placeholder="tool_number"]`, '7');
    await page.fill(`${form} [data-placeholder="offset_number"]`, '7');
    await page.selectOption(`${form} [data-placeholder="spindle_mode"]`, 'G96');
    await page.fill(`${form} [data-placeholder="spindle_value"]`, '200');
    await page.selectOption(`${form} [data-placeholder="spindle_dir"]`, '4');
    // Enter in the last field confirms.
    await page.fill(`${form} [data-placeholder="approach_z"]`, '2');
    await page.press(`${form} [data-placeholder="approach_z"]`, 'Enter');
    await page.waitForSelector(LIBRARY, { state: 'detached' });
    const text = await editorText(page, 'k1');
    expect(text).toContain('\nG28 U0 W0              (retract home before tool change)\nT0707 M06');
    // The empty approach X leaves its word out, not a bare X.
    expect(text).toContain('\nG96 S200 M04\nG00 Z2 ');
    expect(errors).toEqual([]);
  });

  it('exports an empty list as []', async () => {
    const { page } = await openWorkspace();
    await openLibrary(page);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(`${LIBRARY} [data-action="export"]`)]);
    expect(download.suggestedFilename()).toMatch(/^gcode-snippets-\d{4}-\d{2}-\d{2}\.json$/);
    expect(readFileSync((await download.path())!, 'utf8')).toBe('[]');
  });

  it('reads a corrupt stored list as its good records', async () => {
    const seeded = JSON.stringify([
      null,
      { id: 'u1', name: null, code: 'G1' },
      { id: 'u2', name: 'Good', code: 'G2 X5', trigger: 'good' },
      { id: 'u2', name: 'Twin', code: 'G3' },
      { id: 'builtin-g70', name: 'Fake', code: 'G4' },
    ]);
    const { page, errors } = await openWorkspace({ snippets: seeded });
    await openLibrary(page);
    const ids = await cardIds(page);
    expect(ids.length).toBe(22);
    expect(ids[21]).toBe('u2');
    await page.fill(`${LIBRARY} [data-field="search"]`, 'good');
    expect(await cardIds(page)).toEqual(['u2']);
    await page.click(`${LIBRARY} [data-action="close"]`);
    await typeInto(page, 'k1', 'good');
    await page.keyboard.press('Tab');
    expect(await editorText(page, 'k1')).toBe('G2 X5');
    expect(errors).toEqual([]);
  });

  it('counts the skipped entries of an import under their reasons and takes no used trigger', async () => {
    const { page, errors } = await openWorkspace({ snippets: JSON.stringify([{ id: 'u1', name: 'Mine', code: 'G0', trigger: 'mine' }]) });
    await openLibrary(page);
    await page.setInputFiles(`${LIBRARY} [data-field="import-file"]`, {
      name: 'in.json',
      mimeType: 'application/json',
      buffer: Buffer.from(
        JSON.stringify([
          { id: 'u1', name: 'Again', code: 'G1' },
          { id: 'u2', name: '', code: 'G1' },
          { id: 'u3', name: 'Mine too', code: 'G1', trigger: 'mine' },
          { id: 'u4', name: 'Like G71', code: 'G1', trigger: 'g71' },
          { id: 'u5', name: 'New', code: 'G1', trigger: 'new' },
        ]),
      ),
    });
    await page.waitForSelector(`${LIBRARY} .vq-snippet-status`);
    expect(await page.textContent(`${LIBRARY} .vq-snippet-status`)).toBe(
      'Importovaných úryvkov: 1, preskočené duplikáty: 1, preskočené neúplné (bez id, názvu alebo kódu): 1, preskočené s už použitým spúšťačom: 2.',
    );
    if (process.env.VQ_SHOT) await page.screenshot({ path: process.env.VQ_SHOT });
    const stored = await page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? '[]'), SNIPPETS_KEY);
    expect(stored.map((s: { id: string }) => s.id)).toEqual(['u1', 'u5']);
    expect(errors).toEqual([]);
  });

  it('deletes a user snippet after the question', async () => {
    const { page, errors } = await openWorkspace({ snippets: JSON.stringify([{ id: 'u1', name: 'Mine', code: 'G0' }]) });
    page.on('dialog', (d) => d.accept());
    await openLibrary(page);
    await page.click(`${LIBRARY} [data-snippet-id="u1"] .vq-snippet-card-head`);
    await page.click(`${LIBRARY} [data-snippet-id="u1"] [data-action="delete"]`);
    await page.waitForSelector(`${LIBRARY} [data-snippet-id="u1"]`, { state: 'detached' });
    expect(await page.evaluate((k) => localStorage.getItem(k), SNIPPETS_KEY)).toBe('[]');
    expect(errors).toEqual([]);
  });

  it('keeps the save dialog and its fields when storage refuses the write', async () => {
    const { page } = await openWorkspace({ failingWrites: true, snippets: JSON.stringify([{ id: 'u1', name: 'Mine', code: 'G0' }]) });
    page.on('dialog', (d) => d.accept());
    await openLibrary(page);

    await saveSnippet(page, { name: 'Kept', code: 'G0 X0' });
    await page.waitForSelector('.vq-snippet-save .vq-snippet-save-error');
    expect(await page.textContent('.vq-snippet-save .vq-snippet-save-error')).toBe(
      'Úryvok sa nepodarilo uložiť (úložisko je plné alebo nedostupné).',
    );
    expect(await page.inputValue('.vq-snippet-save [data-field="name"]')).toBe('Kept');
    expect(await page.inputValue('.vq-snippet-save [data-field="code"]')).toBe('G0 X0');

    // An import that could not be stored says so.
    await page.click('.vq-snippet-save [data-action="cancel"]');
    await page.setInputFiles(`${LIBRARY} [data-field="import-file"]`, {
      name: 'in.json',
      mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify([{ id: 'u2', name: 'A', code: 'G0' }])),
    });
    await page.waitForSelector(`${LIBRARY} .vq-snippet-error`);
    expect(await page.textContent(`${LIBRARY} .vq-snippet-error`)).toBe('Úryvok sa nepodarilo uložiť (úložisko je plné alebo nedostupné).');
    expect(await page.$(`${LIBRARY} .vq-snippet-status`)).toBeNull();
    expect(await page.$(`${LIBRARY} [data-snippet-id="u2"]`)).toBeNull();

    // A delete that could not be stored keeps the entry, shown and stored.
    await page.click(`${LIBRARY} [data-snippet-id="u1"] .vq-snippet-card-head`);
    await page.click(`${LIBRARY} [data-snippet-id="u1"] [data-action="delete"]`);
    await page.waitForTimeout(200);
    expect(await page.$(`${LIBRARY} [data-snippet-id="u1"]`)).not.toBeNull();
    expect(await page.textContent(`${LIBRARY} .vq-snippet-error`)).toBe('Úryvok sa nepodarilo uložiť (úložisko je plné alebo nedostupné).');
    expect(JSON.parse((await page.evaluate((k) => localStorage.getItem(k), SNIPPETS_KEY))!)).toHaveLength(1);
  });
});

describe('cycle drawings', () => {
  it('decode as images, CYCLE95 shares one, an imported one runs and fetches nothing', async () => {
    const { page, errors } = await openWorkspace();
    const sizes = await page.evaluate(async () => {
      const core = (window as unknown as { __velquorCore: { call(n: string, a: unknown[]): unknown } }).__velquorCore;
      const list = core.call('BUILTIN_SNIPPETS', []) as { id: string; diagram: string | null }[];
      const out: string[] = [];
      for (const s of list) {
        if (!s.diagram) continue;
        const img = new Image();
        img.src = `data:image/svg+xml,${encodeURIComponent(s.diagram)}`;
        await img.decode().catch(() => undefined);
        out.push(`${s.id} ${img.naturalWidth}x${img.naturalHeight}`);
      }
      return out;
    });
    expect(sizes.length).toBe(19);
    for (const s of sizes) expect(s).toMatch(/ 340x210$/);

    await openLibrary(page);
    await page.fill(`${LIBRARY} [data-field="search"]`, 'cycle95');
    const srcs = new Set<string>();
    for (const id of await cardIds(page)) {
      await page.click(`${LIBRARY} [data-snippet-id="${id}"] .vq-snippet-card-head`);
      srcs.add((await page.getAttribute(`${LIBRARY} [data-snippet-id="${id}"] img.vq-snippet-diagram`, 'src'))!);
    }
    expect(srcs.size).toBe(1);

    const requests: string[] = [];
    page.on('request', (r) => {
      if (!r.url().startsWith('data:') && !r.url().startsWith(new URL(page.url()).origin)) requests.push(r.url());
    });
    const evil =
      '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" onload="parent.__pwned=1">' +
      '<script>parent.__pwned=2</script><image href="http://127.0.0.1:9/x.png" width="5" height="5"/>' +
      '<rect width="10" height="10" fill="red"/></svg>';
    await page.setInputFiles(`${LIBRARY} [data-field="import-file"]`, {
      name: 'evil.json',
      mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify([{ id: 'user-evil', name: 'Evil', code: 'G0', diagram: evil }])),
    });
    await page.waitForSelector(`${LIBRARY} .vq-snippet-status`);
    await page.fill(`${LIBRARY} [data-field="search"]`, 'evil');
    await page.click(`${LIBRARY} [data-snippet-id="user-evil"] .vq-snippet-card-head`);
    await page.$eval(`${LIBRARY} [data-snippet-id="user-evil"] img`, (img) => (img as HTMLImageElement).decode());
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    expect(requests).toEqual([]);
    expect(errors).toEqual([]);
  });
});
