import { describe, expect, it } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import { h } from 'preact';
import { buildSetupSheetData, interpretProgram, setupSheetRowTexts, setupSheetView } from '../core';
import { SetupSheetWindow } from './SetupSheetWindow';
import { applyCostEdit, defaultColumns, localDate, readColumns, visibleColumns } from './sheet-state';

const T = { xSign: 1, zSign: 1, zAdd: 0 };
const handover = (over: Record<string, unknown> = {}) =>
  JSON.stringify({
    rawK1: 'T0101', rawK2: '', movesK1: [], movesK2: [], isDual: false, k1t: T, k2t: T, syncPoints: [], ...over,
  });

describe('setup sheet state', () => {
  it('reads a hand-over only when every field has its type', () => {
    expect(setupSheetView(handover()).data.ch1Tools).toEqual([]);
    expect(setupSheetView(handover({ isOptimizeMode: true })).isOptimizeMode).toBe(true);
    const bad: [string, string][] = [
      ['not JSON', '{"rawK1":'],
      ['an array', '[]'],
      ['text K1 as a number', handover({ rawK1: 5 })],
      ['moves not a list', handover({ movesK1: {} })],
      ['a move that is not a record', handover({ movesK2: [3] })],
      ['a transform without zAdd', handover({ k2t: { xSign: 1, zSign: 1 } })],
      ['a mode flag as text', handover({ isCostAnalysisMode: 'yes' })],
    ];
    for (const [name, raw] of bad) expect(() => setupSheetView(raw), name).toThrow();
  });

  it('lays stored column flags over the defaults field by field', () => {
    expect(readColumns(null)).toEqual(defaultColumns());
    expect(readColumns('not json')).toEqual(defaultColumns());
    const c = readColumns('{"feed":true,"note":"yes","offsetNum":false}');
    expect([c.feed, c.note, c.offsetNum, c.speed]).toEqual([true, true, false, true]);
    const keys = (cost: boolean) => visibleColumns({ ...c, costPerPart: true }, cost).map((x) => x.key);
    expect(keys(false)).not.toContain('costPerPart');
    expect(keys(true)).toContain('costPerPart');
  });

  it('edits cost inputs: empty or unreadable values remove the field, an empty record goes', () => {
    let m = applyCostEdit({ 'ch2:T0101': { numEdges: 2 } }, 'ch1:T0101', 'numEdges', '4');
    m = applyCostEdit(m, 'ch1:T0101', 'costPerInsert', '12.5');
    m = applyCostEdit(m, 'ch1:T0101', 'toolLifeUnit', 'minutes');
    expect(m['ch1:T0101']).toEqual({ numEdges: 4, costPerInsert: 12.5, toolLifeUnit: 'minutes' });
    m = applyCostEdit(m, 'ch1:T0101', 'costPerInsert', '');
    m = applyCostEdit(m, 'ch1:T0101', 'numEdges', 'abc');
    expect(m['ch1:T0101']).toEqual({ toolLifeUnit: 'minutes' });
    m = applyCostEdit(m, 'ch1:T0101', 'toolLifeUnit', '');
    expect(m).toEqual({ 'ch2:T0101': { numEdges: 2 } });
  });

  it('dates the sheet by the local calendar', () => {
    expect(localDate(new Date(2026, 11, 14, 23, 59))).toBe('2026-12-14');
    expect(localDate(new Date(2027, 0, 1, 0, 1))).toBe('2027-01-01');
  });

  it('first paints the waiting screen', () => {
    const html = renderToString(h(SetupSheetWindow, {}));
    expect(html).toContain('Opening Setup Sheet from the main window…');
    expect(html).toContain('Waiting for G-code data.');
  });

  it('gets tool entries and their value texts from the core', () => {
    const text = 'T0101 (FINISH CNMG120408 R0.8)\nG96 S180 M3\nG0 X50 Z2\nG1 Z-20 F0.25';
    const data = buildSetupSheetData(text, '', interpretProgram(text), [], false, []);
    const [tool] = data.ch1Tools;
    expect([tool.toolCode, tool.insertPlate, tool.radius, tool.rangeMinX, tool.rangeMaxZ]).toEqual(['T0101', 'CNMG120408', 'R0.8', 50, 2]);
    const r = setupSheetRowTexts(tool, { numEdges: 4, costPerInsert: 12, toolLifePerEdge: 100 });
    expect([r.feedRev, r.speedVc, r.xRange, r.costPerPart]).toEqual(['0.25', '180', '50', '0.0300']);
  });
});
