import { beforeEach, describe, expect, it } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import { camBlockAtLine, camGeneratorParams, generateTurningCycle, spliceCamBlock, wrapCamBlock, type ContourChain } from '../core';
import { LanguageProvider } from '../i18n';
import { CamRoughingDialog } from './CamRoughingDialog';
import {
  applyPreset, LAST_PARAMS_KEY, PRESETS_KEY, type CamPreset, readPresets, savePreset, startParams, toggleFeedUnit,
} from './params';

const line = (i: number, z0: number, x0: number, z1: number, x1: number) =>
  ({ entityIndex: i, type: 'LINE' as const, start: { z: z0, x: x0 }, end: { z: z1, x: x1 } });
const pts: [number, number][] = [[0, 0], [0, 9], [-1, 10], [-20, 10], [-20, 15], [-40, 15]];
const shaft: ContourChain = pts.slice(1).map((p, i) => line(i, pts[i][0], pts[i][1], p[0], p[1]));

const store = new Map<string, string>();
const localStorage = {
  getItem: (k: string) => store.get(k) ?? null,
  setItem: (k: string, v: string) => void store.set(k, String(v)),
  removeItem: (k: string) => void store.delete(k),
  clear: () => store.clear(),
};
(globalThis as { localStorage?: unknown }).localStorage = localStorage;
beforeEach(() => localStorage.clear());

describe('cycle values', () => {
  it('derives start values from the contour, the stored values and the side', () => {
    expect(startParams(shaft, null)).toMatchObject({ stockXDia: '32', stockZ: '2', tipCode: 3 });
    localStorage.setItem(LAST_PARAMS_KEY, JSON.stringify({ contourSide: 'ID', reverseDir: true, doc: 7 }));
    // A value of the wrong type is ignored.
    expect(startParams(shaft, null)).toMatchObject({ tipCode: 1, stockZ: '-42', doc: '1', stockXDia: '0' });
    expect(startParams(shaft, { contourSide: 'ID', tipCode: 5 }).tipCode).toBe(5);
    localStorage.setItem(LAST_PARAMS_KEY, '{broken');
    expect(startParams(shaft, null).contourSide).toBe('OD');
  });

  it('converts every feed with the unit, the entry feed too', () => {
    const p = { ...startParams(shaft, null), feedrate: '0.25', finalFeedrate: 'x', entryFeedrate: '0.1' };
    const min = toggleFeedUnit(p);
    expect([min.feedUnit, min.feedrate, min.finalFeedrate, min.entryFeedrate]).toEqual(['mm/min', '250', '200', '100']);
    const back = toggleFeedUnit(min);
    expect([back.feedUnit, back.feedrate, back.entryFeedrate]).toEqual(['mm/rev', '0.25', '0.1']);
    expect(toggleFeedUnit({ ...p, entryFeedrate: '' }).entryFeedrate).toBe('');
  });

  it('keeps presets in saving order, overwrites in place and lists newest first', () => {
    const p = startParams(shaft, null);
    savePreset('a', { ...p, doc: '2' }, 1);
    savePreset('b', p, 2);
    savePreset('a', { ...p, doc: '3' }, 3);
    const stored = JSON.parse(localStorage.getItem(PRESETS_KEY) ?? '[]');
    expect(stored.map((x: { name: string }) => x.name)).toEqual(['a', 'b']);
    expect(stored[0]).not.toHaveProperty('stockXDia');
    const list = readPresets();
    expect(list.map((x) => [x.name, x.doc])).toEqual([['a', '3'], ['b', '1']]);
    const { docStrategy, zClearance, ...old } = list[1];
    void docStrategy;
    void zClearance;
    const loaded = applyPreset({ ...p, docStrategy: 'even', zClearance: '9', stockXDia: '99' }, { ...old, tipCode: 1 } as unknown as CamPreset);
    expect([loaded.docStrategy, loaded.zClearance, loaded.stockXDia, loaded.tipCode]).toEqual(['constant', '2', '99', 1]);
  });
});

describe('cycle dialog', () => {
  const renderDialog = (chain: ContourChain) =>
    renderToString(
      <LanguageProvider>
        <CamRoughingDialog chain={chain} channel={1} machineConfig={null} onConfirm={() => {}} onCancel={() => {}}
          onRequestPick={() => {}} pickedPoint={null} onRequestStockPick={() => {}} initialParams={null} onReselect={() => {}} />
      </LanguageProvider>,
    );

  it('previews the block with Insert enabled', () => {
    const html = renderDialog(shaft);
    expect(html).toContain('G1 Z-40.8 F0.2');
    expect(html).not.toMatch(/data-cam-insert[^>]*disabled/);
  });

  it('blocks Insert under an unreachable corner, a warning only near the nose', () => {
    const fillet = (r: number): ContourChain => [
      line(0, 0, 10, -10, 10),
      { entityIndex: 1, type: 'ARC', start: { z: -10, x: 10 }, end: { z: -10 - r, x: 10 + r }, center: { z: -10 - r, x: 10 }, radius: r, acw: false },
      line(2, -10 - r, 10 + r, -10 - r, 15),
    ];
    const blocked = renderDialog(fillet(0.3));
    expect(blocked).toContain('Fix 1 unreachable corner(s) before inserting');
    expect(blocked).toContain('Unreachable corner — G-code blocked');
    const near = renderDialog(fillet(0.42));
    expect(near).toContain('Near-zero corner radius — may be unreliable');
    expect(near).not.toContain('unreachable corner(s)');
  });
});

describe('generated blocks through the core', () => {
  it('generates, marks and splices', () => {
    const g = camGeneratorParams({ ...startParams(shaft, null) }, 1, null, null);
    const r = generateTurningCycle(shaft, g);
    expect(r.passCount).toBe(16);
    const text = 'G0 X50.\n' + wrapCamBlock(r.gcode, 'id1') + '\nM30';
    const range = camBlockAtLine(text, 3);
    expect(range).toMatchObject({ id: 'id1', startLine: 2 });
    expect(spliceCamBlock(text, range, 'NEW')).toBe('G0 X50.\nNEW\nM30');
  });
});
