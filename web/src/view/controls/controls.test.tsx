// The view controls: the toggles' rules, the sync table's texts and what each
// bar offers by dialect and mode.
import { describe, expect, it } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import type { SyncPoint } from '../../core/sync';
import type { Measurement } from '../../core/view';
import { FilterBar, type FilterBarProps } from './FilterBar';
import { FitBar, measurementText } from './FitBar';
import { ToolChips, chipColor } from './ToolChips';
import { SyncTable, syncRowTexts } from './SyncTable';
import { initialViewControls, toggledFeed, toolKey, viewControlActions, type ViewControls } from './viewControls';

const noop = () => {};

function withActions(start: ViewControls = initialViewControls()) {
  let state = start;
  const actions = viewControlActions((change) => {
    state = change(state);
  });
  return { actions, get: () => state };
}

describe('view control state', () => {
  it.each([
    // hidden before, hidden after a click on "Feed"
    [[], ['G1', 'G2', 'G3']],
    [['G2'], ['G1', 'G2', 'G3']], // only G2 hidden: all three are hidden
    [['G1'], []],
    [['G0', 'G1', 'G3'], ['G0']],
  ])('Feed with %j hidden leaves %j hidden', (before, after) => {
    expect([...toggledFeed(new Set(before))].sort()).toEqual(after);
  });

  it('keeps K2 tools apart from K1 tools of the same index', () => {
    const { actions, get } = withActions();
    actions.toggleTool(toolKey(2, 1));
    expect(get().hiddenTools.has(toolKey(2, 1))).toBe(true);
    expect(get().hiddenTools.has(toolKey(1, 1))).toBe(false);
    actions.toggleTool(toolKey(2, 1));
    expect(get().hiddenTools.size).toBe(0);
  });

  it('clears the measurement whenever measuring is switched', () => {
    const { actions, get } = withActions();
    const m = { from: { x: 0, z: 0 }, to: { x: 1, z: 1 }, dz: 1, dx: 1, dist: 1.414, angleDeg: 45, live: false } as never;
    actions.toggleMeasuring();
    actions.setMeasurement(m);
    expect(get().measurement).toBe(m);
    actions.toggleMeasuring();
    expect(get()).toMatchObject({ measuring: false, measurement: null });
    actions.setMeasurement(m);
    actions.toggleMeasuring();
    expect(get()).toMatchObject({ measuring: true, measurement: null });
  });

  it('starts with everything shown, the grid on and measuring off', () => {
    expect(initialViewControls()).toMatchObject({
      pathMode: 'all', showGrid: true, dxfVisible: true, showDiffHighlight: true, measuring: false, showCoords: false,
      syncTableShown: false, alignedView: false,
    });
  });
});

const filterBar = (over: Partial<FilterBarProps> = {}) =>
  renderToString(
    <FilterBar
      controls={initialViewControls()}
      actions={withActions().actions}
      twoChannel={false}
      optimizeMode={false}
      dialect="fanuc"
      names={['K1', 'K2']}
      hasOverlay={false}
      onMachineConfig={noop}
      {...over}
    />,
  );
const filters = (html: string) => [...html.matchAll(/data-filter="([^"]+)"/g)].map((m) => m[1]);

describe('filter bar', () => {
  it.each([
    [{}, ['machine', 'path-all', 'path-step', 'G0', 'G28', 'feed', 'grid']],
    [{ dialect: 'siemens' }, ['machine', 'path-all', 'path-step', 'G0', 'feed', 'grid']],
    [{ twoChannel: true, hasOverlay: true }, ['machine', 'channel-1', 'channel-2', 'path-all', 'path-step', 'G0', 'G28', 'feed', 'grid', 'dxf']],
    [{ optimizeMode: true }, ['machine', 'path-all', 'path-step', 'G0', 'G28', 'feed', 'grid', 'diff']],
  ])('with %j offers %j', (over, expected) => {
    expect(filters(filterBar(over as Partial<FilterBarProps>))).toEqual(expected);
  });

  it('names the optimise mode on the machine button with its fixed text', () => {
    expect(filterBar({ optimizeMode: true })).toContain('⚙ Optimize Mode');
  });
});

const point = (over: Partial<SyncPoint>): SyncPoint => ({
  mCode: 5, k1: { mCode: 5, lineNumber: 3 }, k2: { mCode: 5, lineNumber: 7 }, status: 'paired', ...over,
});

describe('sync table', () => {
  it.each([
    [point({}), false, { code: 'M5', codeColor: '#ffffff', k1: 'N3', k2: 'N7' }],
    [point({ k2: null, status: 'k1-only' }), false, { code: 'M5', codeColor: '#00E5FF', k1: 'N3', k2: null }],
    [point({ k1: null, status: 'k2-only' }), false, { code: 'M5', codeColor: '#FF6D00', k1: null, k2: 'N7' }],
    [point({ k1Type: 'setm', k2Type: 'waitmc' }), true, { code: 'WAITM(5)', k1: 'SET(5)', k2: 'WAITMC(5)' }],
    [point({ k1Type: 'waitm', k2Type: 'waitm' }), true, { code: 'WAITM(5)', k1: 'WAIT(5)', k2: 'WAIT(5)' }],
  ])('row %#', (p, siemens, expected) => {
    expect(syncRowTexts(p, siemens)).toMatchObject(expected);
  });

  it('shows a warning for a missing side and nothing without points', () => {
    const html = renderToString(<SyncTable syncPoints={[point({ k2: null, status: 'k1-only' })]} dialect="fanuc" onRowClick={noop} />);
    expect(html).toContain('⚠');
    expect(html).toContain('🔗 ');
    expect(renderToString(<SyncTable syncPoints={[]} dialect="fanuc" onRowClick={noop} />)).toBe('');
  });
});

describe('tool chips and the fit bar', () => {
  it('colours chips by channel and theme, and greys a hidden chip', () => {
    expect(chipColor(9, 1, false)).toBe('#76FF03');
    expect(chipColor(0, 2, true)).toBe('#ea580c');
    const html = renderToString(
      <ToolChips
        tools1={[{ code: 'T0101', index: 0 }]}
        tools2={[{ code: 'T0202', index: 0 }]}
        twoChannel
        light={false}
        names={['K1', 'K2']}
        hiddenTools={new Set([toolKey(2, 0)])}
        onToggle={noop}
      />,
    );
    expect(html).toMatch(/data-tool="T0101" data-hidden="false"[^>]*border:1px solid #00E5FF60;background:#00E5FF15/);
    expect(html).toMatch(/data-tool="T0202" data-hidden="true"[^>]*color:#5a5a7a;border:1px solid #2d2d4a;background:transparent;opacity:0.5/);
  });

  it('writes the measurement to three and one decimals', () => {
    expect(measurementText({ dz: -12.5, dx: 2.0004, dist: 12.658, angleDeg: 170.9146 })).toBe(
      'ΔZ -12.500 · ΔX 2.000 · 12.658 mm · ∠170.9°',
    );
    const html = renderToString(
      <FitBar canvas={() => null} twoChannel names={['K1', 'K2']} measuring={false} measurement={null} onToggleMeasuring={noop} showCoords={false} onToggleCoords={noop} />,
    );
    expect([...html.matchAll(/data-fit="([^"]+)"/g)].map((m) => m[1])).toEqual(['screen', 'k1', 'k2', 'workpiece', 'measure', 'coords']);
    expect(html).toContain('Fit K1&amp;K2');
  });

  it('names the X figure of the read-out a radius', () => {
    const m = { dz: -30, dx: 15, dist: 33.541, angleDeg: 153.43 } as Measurement;
    const html = renderToString(
      <FitBar canvas={() => null} twoChannel={false} names={['K1', 'K2']} measuring measurement={m} onToggleMeasuring={noop} showCoords={false} onToggleCoords={noop} />,
    );
    const readout = /data-fit="measurement"[^>]*>(.*?)<\/span><\/div>$/.exec(html)?.[1].replace(/<[^>]+>/g, '');
    expect(readout).toBe('ΔZ -30.000 · ΔX (polomer) 15.000 · 33.541 mm · ∠153.4°');
  });
});
