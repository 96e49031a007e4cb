// The Misc menu: machine configuration, the two modes, the tools that the
// configuration keeps off the toolbar, the drawing and library entries and
// the toolbar customisation. Every entry closes the menu.
import { Fragment, type ComponentChildren } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useLang } from '../../i18n';
import { menuEntryStyle, popupStyle } from './styles';
import type { ModeEntry, ToolEntries } from './types';
import type { WorkspaceMenus } from './useWorkspaceMenus';

export interface MiscMenuExtras {
  onMachineConfig?(): void;
  optimize?: ModeEntry;
  cost?: ModeEntry;
  /** Shows or hides the DXF overlay panel. */
  onToggleOverlay?(): void;
  /** The overlay panel is open (its entry is highlighted). */
  overlayOpen?: boolean;
  /** Given only while the first overlay's channel has a last generated block. */
  onRegenerate?(): void;
}

interface MiscMenuProps {
  menus: WorkspaceMenus;
  is2ch: boolean;
  syncCount: number;
  showSync: boolean;
  showAlign: boolean;
  tools: ToolEntries;
  hasChecks: boolean;
  extras: MiscMenuExtras;
}

type Entry = { id: string; text: string; run(): void; title?: string; disabled?: boolean; check?: boolean; active?: boolean; color?: string };

/** Room kept between the menu and the window's edges. */
const EDGE = 4;

const separator = <div style={{ height: '1px', margin: '4px 0', background: 'var(--border)' }} />;

export function MiscMenu(props: MiscMenuProps) {
  const { t } = useLang();
  const { menus, tools, extras } = props;
  const { config, closeMenus } = menus;
  const text = t;
  // The menu hangs from the Misc button at the toolbar's right end: moved
  // left by what would run past the window's right edge, and as high as the
  // window leaves below it (scrolling), so every entry is whole in sight.
  const ref = useRef<HTMLDivElement>(null);
  const [fit, setFit] = useState<{ left: number; maxHeight: number } | null>(null);
  useLayoutEffect(() => {
    const r = ref.current?.getBoundingClientRect();
    if (!r) return;
    const over = r.right - (window.innerWidth - EDGE);
    setFit({ left: over > 0 ? -Math.min(over, Math.max(0, r.left - EDGE)) : 0, maxHeight: Math.max(120, window.innerHeight - r.top - EDGE) });
  }, []);

  const entry = (e: Entry): ComponentChildren => (
    <button
      type="button"
      key={e.id}
      data-entry={e.id}
      title={e.title}
      disabled={e.disabled}
      data-active={e.active ? 'true' : undefined}
      style={e.active ? { ...menuEntryStyle(e.disabled), color: '#22d3ee' } : e.color ? { ...menuEntryStyle(e.disabled), color: e.color } : menuEntryStyle(e.disabled)}
      onClick={() => {
        if (e.disabled) return;
        closeMenus();
        e.run();
      }}
    >
      {e.check !== undefined && (
        <span style={{ display: 'inline-block', width: '14px', color: 'var(--accent)' }}>{e.check ? '✓' : ''}</span>
      )}
      {e.text}
    </button>
  );

  const groups: Entry[][] = [];

  if (extras.onMachineConfig) groups.push([{ id: 'machine-config', text: text('machineConfig'), run: extras.onMachineConfig }]);

  const modes: Entry[] = [];
  const { optimize, cost } = extras;
  if (optimize) {
    const blocked = props.is2ch && !optimize.on;
    modes.push({
      id: 'optimize-mode',
      text: text('optimizeMode'),
      check: optimize.on,
      color: optimize.on ? '#fb923c' : undefined,
      disabled: blocked,
      title: blocked ? text('onlySingleChannel') : undefined,
      run: optimize.toggle,
    });
    if (optimize.on && optimize.openReport) modes.push({ id: 'optimize-report', text: '⚙ ' + text('getReport'), run: optimize.openReport });
  }
  if (cost) {
    const blocked = !!optimize?.on;
    modes.push({
      id: 'cost-mode',
      text: text('costAnalysisMode'),
      check: cost.on,
      disabled: blocked,
      title: blocked ? text('notAvailableWithOptimize') : undefined,
      run: cost.toggle,
    });
    if (cost.on && cost.openReport) modes.push({ id: 'cost-report', text: '$ ' + text('getCostReport'), run: cost.openReport });
  }
  groups.push(modes);

  // Tools off the toolbar, in the menu's own order.
  const offToolbar = (key: keyof ToolEntries, label: string): Entry[] => {
    const tool = tools[key];
    return !config[key] && tool ? [{ id: key, text: label, run: tool.run }] : [];
  };
  groups.push([
    ...(props.showSync ? offToolbar('sync', `${text('toolbarSync')} (${props.syncCount})`) : []),
    ...(props.showAlign ? offToolbar('align', '⇔ ' + text('toolbarAlign')) : []),
    ...offToolbar('offset', text('posun')),
    ...offToolbar('variables', text('variables')),
    ...offToolbar('find', text('findLabel')),
    ...(!config.check && props.hasChecks
      ? [{ id: 'check', text: text('lintCheck'), run: () => menus.setOpenMenu('check-from-misc') }]
      : []),
    ...offToolbar('machiningCalc', text('machiningCalc')),
    ...offToolbar('isoTolerance', text('isoToleranceCalc')),
    ...offToolbar('renumber', text('renumberNNumbers')),
    ...offToolbar('removeSpaces', text('removeSpaces')),
    ...offToolbar('beautify', text('beautifyGcode')),
  ]);
  groups.push([
    ...offToolbar('statistics', text('statistics')),
    ...offToolbar('compare', text('compareGcode')),
    ...offToolbar('exportDxf', text('exportDxf')),
    ...offToolbar('setupSheet', text('generateSetupSheet')),
  ]);

  const always: Entry[] = [];
  if (extras.onToggleOverlay) always.push({ id: 'dxf-overlay', text: '📐 ' + text('dxfOverlayMenuLabel'), run: extras.onToggleOverlay, active: !!extras.overlayOpen });
  if (tools.cam) always.push({ id: 'cam-always', text: text('camGenerateToolpath'), run: tools.cam.run });
  if (extras.onRegenerate) always.push({ id: 'regenerate', text: '🔁 ' + text('regenerateToolpath'), run: extras.onRegenerate });
  if (tools.snippet) always.push({ id: 'snippet-always', text: text('snippetLibrary'), run: tools.snippet.run });
  groups.push(always);

  groups.push([{ id: 'customize', text: text('toolbarCustomize'), run: () => menus.setCustomizeOpen(true) }]);

  const shown = groups.filter((g) => g.length > 0);
  return (
    <div ref={ref} data-menu="misc" style={{ ...popupStyle, minWidth: '220px', ...(fit ? { left: `${fit.left}px`, maxHeight: `${fit.maxHeight}px`, overflowY: 'auto' } : {}) }}>
      {shown.map((g, i) => (
        <Fragment key={g[0].id}>
          {i > 0 && separator}
          {g.map(entry)}
        </Fragment>
      ))}
    </div>
  );
}
