import { describe, expect, it } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import { TOOLBAR_DEFAULTS, TOOLBAR_KEYS, type ToolbarConfig } from '../../frame/toolbar-config';
import { ConfirmDialog } from '../../base/ConfirmDialog';
import { Toolbar, type ToolbarProps } from './Toolbar';
import { findingsBadge } from './findings';
import { selectionLines } from '../../base/selection';
import type { OpenMenu, ToolEntries } from './types';
import type { WorkspaceMenus } from './useWorkspaceMenus';

const noop = () => {};
const ALL_TOOLS: ToolEntries = Object.fromEntries(TOOLBAR_KEYS.filter((k) => k !== 'check').map((k) => [k, { run: noop }]));

function render(over: { config?: Partial<ToolbarConfig>; openMenu?: OpenMenu } & Partial<Omit<ToolbarProps, 'menus'>> = {}) {
  const { config, openMenu = null, ...props } = over;
  const menus: WorkspaceMenus = {
    config: { ...TOOLBAR_DEFAULTS, ...config },
    setConfig: noop,
    openMenu,
    setOpenMenu: noop,
    closeMenus: noop,
    customizeOpen: false,
    setCustomizeOpen: noop,
  };
  const html = renderToString(
    <Toolbar
      menus={menus}
      is2ch={false}
      syncCount={0}
      hasPairedSync={false}
      channelNames={{ k1: 'K1', k2: 'K2' }}
      tools={ALL_TOOLS}
      runChecks={noop}
      misc={{}}
      {...props}
    />,
  );
  const all = (attr: string) => [...html.matchAll(new RegExp(`${attr}="([^"]+)"`, 'g'))].map((m) => m[1]);
  return { html, tools: all('data-tool'), entries: all('data-entry'), scopes: all('data-scope') };
}

describe('toolbar', () => {
  it('shows the configured tools; sync and align only with two channels and their sync points', () => {
    expect(render().tools).toEqual(['offset', 'variables', 'find', 'check']);
    expect(render({ is2ch: true, syncCount: 3 }).tools).toEqual(['sync', 'offset', 'variables', 'find', 'check']);
    expect(render({ is2ch: true, syncCount: 3, hasPairedSync: true }).tools.slice(0, 2)).toEqual(['sync', 'align']);
    expect(render({ config: { cam: true } }).tools).toEqual(['offset', 'variables', 'find', 'check', 'cam']);
  });

  it('offers no tool the workspace has no handler for', () => {
    const { tools, entries } = render({ tools: { machiningCalc: { run: noop } }, runChecks: undefined, openMenu: 'misc' });
    expect(tools).toEqual([]);
    expect(entries).toEqual(['machiningCalc', 'customize']);
  });

  it('lists the tools kept off the toolbar in the Misc menu in its own order', () => {
    const allOff = Object.fromEntries(TOOLBAR_KEYS.map((k) => [k, false])) as ToolbarConfig;
    const { tools, entries } = render({
      config: allOff,
      openMenu: 'misc',
      is2ch: true,
      syncCount: 1,
      hasPairedSync: true,
      misc: { onMachineConfig: noop, onToggleOverlay: noop },
    });
    expect(tools).toEqual([]);
    expect(entries).toEqual([
      'machine-config',
      'sync',
      'align',
      'offset',
      'variables',
      'find',
      'check',
      'machiningCalc',
      'isoTolerance',
      'renumber',
      'removeSpaces',
      'beautify',
      'statistics',
      'compare',
      'exportDxf',
      'setupSheet',
      'dxf-overlay',
      'cam-always',
      'snippet-always',
      'customize',
    ]);
  });

  it('offers the same channel choices from the Misc menu when the check item is off the toolbar', () => {
    expect(render({ is2ch: true, openMenu: 'check' }).scopes).toEqual(['K1', 'K2', 'BOTH']);
    expect(render({ is2ch: true, config: { check: false }, openMenu: 'check-from-misc' }).scopes).toEqual(['K1', 'K2', 'BOTH']);
    const single = render({ openMenu: 'check' });
    expect(single.scopes).toEqual(['K1']);
    expect(single.html).toContain('K1 ');
  });

  it('blocks optimise mode in two-channel mode while it is off, and cost mode while optimise mode is on', () => {
    const optimize = { on: false, toggle: noop };
    const cost = { on: false, toggle: noop };
    const disabled = (html: string, id: string) => new RegExp(`data-entry="${id}"[^>]*disabled`).test(html);
    expect(disabled(render({ is2ch: true, openMenu: 'misc', misc: { optimize, cost } }).html, 'optimize-mode')).toBe(true);
    expect(disabled(render({ openMenu: 'misc', misc: { optimize, cost } }).html, 'optimize-mode')).toBe(false);
    const on = render({ is2ch: true, openMenu: 'misc', misc: { optimize: { ...optimize, on: true, openReport: noop }, cost } });
    expect(disabled(on.html, 'optimize-mode')).toBe(false);
    expect(disabled(on.html, 'cost-mode')).toBe(true);
    expect(on.entries.slice(0, 3)).toEqual(['optimize-mode', 'optimize-report', 'cost-mode']);
  });

  it('colours the findings badge by the gravest finding', () => {
    expect(findingsBadge([])).toBeNull();
    expect(findingsBadge([{ severity: 'info' }, { severity: 'medium' }])).toEqual({ count: 2, tone: 'yellow' });
    expect(findingsBadge([{ severity: 'severe' }, { severity: 'info' }])).toEqual({ count: 2, tone: 'orange' });
    expect(findingsBadge([{ severity: 'severe' }, { severity: 'critical' }, { severity: 'info' }])).toEqual({ count: 3, tone: 'red' });
    expect(render({ findings: [{ severity: 'critical' }] }).html).toMatch(/data-tone="red"[^>]*>1</);
  });
});

describe('ConfirmDialog', () => {
  it('labels its buttons "Confirm" and "Cancel" unless told otherwise', () => {
    const html = renderToString(<ConfirmDialog title="T" message="M" onConfirm={noop} onCancel={noop} />);
    expect(html).toMatch(/data-action="cancel"[^>]*>Cancel</);
    expect(html).toMatch(/data-action="confirm"[^>]*>Confirm</);
    const custom = renderToString(<ConfirmDialog title="T" message="M" confirmLabel="Yes" cancelLabel="No" onConfirm={noop} onCancel={noop} />);
    expect(custom).toMatch(/>No<.*>Yes</s);
  });
});

describe('frozen selection band', () => {
  it.each<[string, number, number, { lineStart: number; lineEnd: number } | null]>([
    ['G0 X1\nG1 Z2\nG1 X3', 0, 0, null], // no selection
    ['G0 X1\nG1 Z2\nG1 X3', 7, 9, { lineStart: 2, lineEnd: 2 }], // inside one line
    ['G0 X1\nG1 Z2\nG1 X3', 2, 14, { lineStart: 1, lineEnd: 3 }],
    ['G0 X1\nG1 Z2\nG1 X3', 6, 12, { lineStart: 2, lineEnd: 3 }], // a selection ending on a line break counts that break
    ['G0 X1\nG1 Z2\nG1 X3', 14, 2, { lineStart: 1, lineEnd: 3 }], // selected backwards
  ])('%j from %i to %i', (text, from, to, band) => {
    expect(selectionLines(text, from, to)).toEqual(band);
  });
});
