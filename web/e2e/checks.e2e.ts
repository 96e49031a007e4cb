// The program checks in the served main window: the check menu runs them and
// opens the panel, a finding jumps to its line, and the list changes only on
// request (menu or refresh), while the shortcut shows the stored one.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { dropFile, launchBrowser, openPage } from './browser';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const SHORTCUTS_KEY = 'gcode-simulator-shortcuts';
const CHORD = 'Control+Alt+K';

// A G96 without a G50 limit (critical, line 4) and one tool with two offsets (medium, line 6).
const PROGRAM = ['%', 'T0101', 'G0 X50 Z2', 'G96 S200 M3', 'G1 X40 F0.2', 'T0102', 'M30', '%'].join('\n');

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function openWorkspace(program = PROGRAM) {
  const watched = await openPage(browser, '/index.html', async (page) => {
    await page.addInitScript(
      ([ck, cv, sk, sv]) => {
        localStorage.setItem(ck, cv);
        localStorage.setItem(sk, sv);
      },
      [CONFIG_KEY, JSON.stringify({ mode: '2-channel', cncDialect: 'fanuc' }), SHORTCUTS_KEY, JSON.stringify({ 'tool-check': 'Ctrl+Alt+K' })],
    );
  });
  const { page } = watched;
  await page.waitForSelector('.vq-workspace[data-two-channel="true"] .vq-editor-column[data-channel="k1"] .cm-content');
  await dropFile(page, 'k1.nc', program, 0.25);
  await page.waitForFunction(() => document.querySelector('.vq-editor-column[data-channel="k1"] .cm-content')?.textContent?.includes('T01'));
  return watched;
}

async function runFromMenu(page: Page, scope: 'K1' | 'K2' | 'BOTH') {
  await page.click('[data-tool="check"]');
  await page.click(`[data-menu="check"] [data-scope="${scope}"]`);
  await page.waitForSelector('[data-panel="checks"]');
}

/** What the panel and the badge show. */
const shown = (page: Page) =>
  page.evaluate(() => {
    const panel = document.querySelector('[data-panel="checks"]');
    const badge = document.querySelector('[data-role="findings-badge"]');
    return {
      open: panel !== null,
      groups: Array.from(panel?.querySelectorAll('[data-group]') ?? [], (g) => `${g.getAttribute('data-group')} ${g.querySelector('[data-role="count"]')?.textContent}`),
      codes: Array.from(panel?.querySelectorAll('[data-code]') ?? [], (r) => `${r.getAttribute('data-code')}@${r.getAttribute('data-line')}`),
      scope: panel?.querySelector('[data-role="scope"]')?.textContent ?? null,
      badge: badge ? `${badge.getAttribute('data-tone')} ${badge.textContent}` : null,
    };
  });

const k1Status = (page: Page) => page.textContent('.vq-editor-column[data-channel="k1"] .vq-editor-status');

describe('program checks', () => {
  it('opens the panel from the menu with counted groups and a red badge; a finding jumps to its line', async () => {
    const { page, errors } = await openWorkspace();
    await runFromMenu(page, 'K1');
    expect(await shown(page)).toEqual({
      open: true,
      groups: ['critical 1', 'medium 1'],
      codes: ['C2@4', 'M3@6'],
      scope: 'K1',
      badge: 'red 2',
    });
    await page.click('[data-panel="checks"] [data-code="C2"]');
    await page.waitForFunction(
      () => / ln 4 \//.test(document.querySelector('.vq-editor-column[data-channel="k1"] .vq-editor-status')?.textContent ?? ''),
      undefined,
      { timeout: 5000 },
    );
    expect(await k1Status(page)).toMatch(/ ln 4 \//);
    await page.click('[data-panel="checks"] [data-group="critical"]');
    expect((await shown(page)).codes).toEqual(['M3@6']);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('keeps the list while typing, reruns the remembered scope on refresh, and the shortcut shows the stored list', async () => {
    const { page, errors } = await openWorkspace();
    await runFromMenu(page, 'K1');
    const before = await shown(page);
    // A dwell after the end: unreachable code, and the last line is no longer "%".
    await page.click('.vq-editor-column[data-channel="k1"] .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('\nG4 P0');
    await page.waitForFunction(() => document.querySelector('.vq-editor-column[data-channel="k1"] .cm-content')?.textContent?.includes('G4 P0'));
    await page.waitForTimeout(600);
    expect(await shown(page)).toEqual(before);

    await page.click('[data-panel="checks"] [data-action="refresh"]');
    await page.waitForFunction(() => document.querySelectorAll('[data-panel="checks"] [data-code]').length === 4);
    const rerun = await shown(page);
    expect(rerun.codes).toEqual(['C2@4', 'M3@6', 'M5@9', 'I1@9']);
    expect(rerun.scope).toBe('K1');
    expect(rerun.badge).toBe('red 4');

    await page.click('[data-panel="checks"] [data-action="close"]');
    expect(await shown(page)).toMatchObject({ open: false, badge: 'red 4' });
    await page.click('.vq-editor-column[data-channel="k1"] .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('\nG4 P0');
    await page.keyboard.press(CHORD);
    await page.waitForSelector('[data-panel="checks"]');
    expect(await shown(page)).toEqual(rerun);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('scrolls the editor to a finding far down and puts the caret on its line', async () => {
    // The tool with a second offset (M3) at line 205, far below the editor's first screen.
    const long = ['%', 'T0101', 'G0 X50 Z2', 'G97 S1000 M3', ...Array.from({ length: 200 }, (_, i) => `G1 X40 Z-${i} F0.2`), 'T0102', 'M30', '%'];
    const { page, errors } = await openWorkspace(long.join('\n'));
    // The moves are in before the jump: moves arriving after it would take the
    // active line back to the move at or before the remembered line.
    await page.waitForSelector('.vq-view-area canvas');
    await runFromMenu(page, 'K1');
    await page.click('[data-panel="checks"] [data-code="M3"][data-line="205"]');
    // The line is on screen, with the caret on it: a key typed now lands at its start.
    await page.waitForFunction(
      () => {
        const scroller = document.querySelector('.vq-editor-column[data-channel="k1"] .cm-scroller')!.getBoundingClientRect();
        const line = Array.from(document.querySelectorAll('.vq-editor-column[data-channel="k1"] .cm-line')).find((l) => l.textContent === 'T0102');
        const r = line?.getBoundingClientRect();
        return !!r && r.top >= scroller.top && r.bottom <= scroller.bottom;
      },
      undefined,
      { timeout: 5000 },
    );
    // The jump makes the finding's own line the active one, whether or not a
    // move is on it (a tool call makes none); the caret is on it too.
    expect(await k1Status(page)).toMatch(/ ln 205 \//);
    await page.keyboard.type(';');
    await page.waitForFunction(() =>
      Array.from(document.querySelectorAll('.vq-editor-column[data-channel="k1"] .cm-line')).some((l) => l.textContent === ';T0102'),
    );
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
