import { describe, expect, it } from 'vitest';
import { CoreError } from './runtime';
import { freeDxf, importDxf, type DxfDocument, type DxfOverlay } from './drawing';
import {
  compensateChain, emitCompensatedPath, emitControllerCompBlock, extendChain, extremeX, formatCoord, formatTrimmed,
  offsetContour, TIP_CODE_FACTORS, toNominalSegments, type ContourChain, type NominalSegment,
} from './contour';

const placement = {
  zeroPoint: { x: 0, y: 0 }, offsetZ: 0, offsetX: 0, mirrorZ: false, mirrorX: false, scale: 1, diameterMode: true,
  visibleLayers: ['0'],
};
const entitiesDxf: DxfDocument = {
  filename: 'a.dxf',
  layers: [{ name: '0', aciColor: 7 }],
  entities: [
    { type: 'LINE', layer: '0', x1: 0, y1: 20, x2: -10, y2: 20 },
    { type: 'ARC', layer: '0', cx: -10, cy: 40, r: 5, startAngle: 90, endAngle: 180 },
    { type: 'CIRCLE', layer: '0', cx: 0, cy: 0, r: 5 },
  ],
};
const dxfText = ['0', 'SECTION', '2', 'ENTITIES', '0', 'LINE', '8', '0', '10', '0', '20', '20', '11', '-10', '21', '20',
  '0', 'ENDSEC', '0', 'EOF'].join('\n');

describe('contour core boundary', () => {
  it('picks chains from a drawing given as entities or held by handle', () => {
    const o: DxfOverlay = { ...placement, dxf: entitiesDxf };
    const first = extendChain([], 0, o);
    expect(first.connected).toBe(true);
    expect(first.chain[0]).toEqual({ entityIndex: 0, type: 'LINE', start: { z: 0, x: 10 }, end: { z: -10, x: 10 } });
    expect(extendChain(first.chain, 2, o)).toEqual({ chain: first.chain, connected: false });
    const doc = importDxf(dxfText);
    try {
      expect(extendChain([], 0, { ...placement, dxf: doc }).chain).toEqual(first.chain);
    } finally {
      freeDxf(doc);
    }
  });

  it('offsets and converts with records in their field order', () => {
    const chain: ContourChain = [
      { entityIndex: 0, type: 'LINE', start: { z: 0, x: 0 }, end: { z: 0, x: 5 } },
      { entityIndex: 1, type: 'LINE', start: { z: 0, x: 5 }, end: { z: -10, x: 5 } },
    ];
    const segs = offsetContour(chain, 1);
    expect(segs.map((s) => s.kind)).toEqual(['line', 'arc', 'line']);
    expect(Object.keys(segs[1])).toEqual(['kind', 'cz', 'cx', 'r', 'z0', 'x0', 'z1', 'x1', 'phi0', 'da', 'acw']);
    expect(extremeX([], true)).toBeNaN();
    expect(toNominalSegments(chain)).toEqual([
      { type: 'xpar', z: 0, startX: 0, endX: 5 },
      { type: 'zpar', x: 5, startZ: 0, endZ: -10 },
    ]);
  });

  it('writes the tip path and the controller block', () => {
    const segs: NominalSegment[] = [
      { type: 'zpar', x: 10, startZ: 0, endZ: -20 },
      { type: 'arc', centerZ: -20, centerX: 12, rNom: 2, startAngleDeg: -90, endAngleDeg: 180, acw: false },
      { type: 'xpar', z: -22, startX: 12, endX: 20 },
    ];
    expect(emitCompensatedPath(segs, 0.8, TIP_CODE_FACTORS[3], 'F0.2', 4).split('\n')).toEqual([
      'G1 X20. Z0. F0.2', 'G1 X20. Z-20.8 F0.2', 'G2 X22.4 Z-22. R1.2 F0.2', 'G1 X40. Z-22. F0.2',
    ]);
    const block = emitControllerCompBlock({ nomSegs: segs, compMode: 'G42', feedStr: 'F0.2', decimals: 3, leadInDist: 1.6 });
    expect(block[1]).toBe('G42 G1 X20. Z0. F0.2  ( ;;COMP_ON )');
    expect(block.at(-1)).toBe('G40 G0 Z1.6  ( ;;COMP_OFF )');
    expect([formatCoord(-0.0004, 3), formatTrimmed(200, 4)]).toEqual(['-0.', '200']);
  });

  it('reports compensation failures with their text', () => {
    const back: NominalSegment[] = [
      { type: 'zpar', x: 10, startZ: 0, endZ: -5 },
      { type: 'zpar', x: 10, startZ: -5, endZ: 0 },
    ];
    expect(() => compensateChain(back, 0.4, TIP_CODE_FACTORS[3])).toThrow(CoreError);
    expect(() => compensateChain(back, 0.4, TIP_CODE_FACTORS[3])).toThrow('compensateChain: parallel adjacent line segments');
  });
});
