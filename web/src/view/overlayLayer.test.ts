// The overlay layer is painted once for a placement: frames that change
// anything else (playback, an edit, measuring, a pan within its margin, the
// wheel still turning) get the same layer untouched, and the path layer's
// picture does not depend on where the drawing lies.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { freeDxf, importDxf } from '../core/drawing';
import type { ViewMove } from '../core/view';
import { fakeCanvas, type FakeCanvas } from './fakeCanvas.test-util';
import { sameKey } from './layer';
import type { ViewDxfOverlay } from './overlay';
import { OverlayLayer } from './overlayLayer';
import { PathLayer, type PathLayerHost } from './pathLayer';
import type { ToolpathCanvasProps } from './viewProps';

beforeAll(() => {
  vi.stubGlobal('ImageData', class {
    constructor(public data: Uint8ClampedArray, public width: number, public height: number) {}
  });
});
afterAll(() => vi.unstubAllGlobals());

const pairs = (...p: (string | number)[]) => p.map(String);
const DRAWING = [
  ...pairs(0, 'SECTION', 2, 'TABLES', 0, 'TABLE', 2, 'LAYER', 0, 'LAYER', 2, 'FRAME', 62, 6, 0, 'ENDTAB', 0, 'ENDSEC'),
  ...pairs(0, 'SECTION', 2, 'ENTITIES'),
  ...pairs(0, 'LINE', 8, 'FRAME', 10, 0, 20, 0, 11, 40, 21, 0),
  ...pairs(0, 'ARC', 8, 'FRAME', 10, 20, 20, 0, 40, 10, 50, 0, 51, 180),
  ...pairs(0, 'CIRCLE', 8, '0', 10, 5, 20, 5, 40, 3),
  ...pairs(0, 'ENDSEC', 0, 'EOF'),
].join('\n');

const move = (z: number): ViewMove => ({ type: 'G1', from: { z: 0, x: 0 }, to: { z, x: 10 }, lineNumber: 1, toolIndex: 0 } as unknown as ViewMove);

describe('overlay layer', () => {
  it('paints again only for a new placement, a pan past its margin or a settled new scale', () => {
    const dxf = importDxf(DRAWING, 'frame.dxf');
    try {
      const made: FakeCanvas[] = [];
      const layer = new OverlayLayer(() => undefined, {
        surface: () => {
          const c = fakeCanvas();
          made.push(c);
          return { canvas: c as unknown as HTMLCanvasElement, ctx: c.getContext() };
        },
      });
      const placed = (o: Partial<ViewDxfOverlay>): ViewDxfOverlay => ({
        dxf, zeroPoint: { x: 0, y: 0 }, offsetZ: 0, offsetX: 0, mirrorZ: false, mirrorX: false, scale: 1, diameterMode: false,
        visibleLayers: ['0', 'FRAME'], ...o,
      });
      const overlay = placed({});
      const base = {
        moves: [move(-20)], bounds: null, currentStep: 0, hiddenTools: new Set(), hiddenTypes: new Set(), viewMode: 'all',
        dxfOverlay1: overlay,
      } as unknown as ToolpathCanvasProps;
      const at = (scale: number, tx: number) => ({ view: { scale, tx, ty: 100 }, w: 400, h: 200 });
      const painted = () => made.reduce((n, c) => n + c.log.filter((l) => l.startsWith('clearRect')).length, 0);
      let shown = layer.frame(base, at(2, 200), false)!;
      expect(painted()).toBe(1);
      const cases: [string, Partial<ToolpathCanvasProps>, ReturnType<typeof at>, boolean, 'same' | 'new' | 'none'][] = [
        ['a playback step', { currentStep: 1 }, at(2, 200), false, 'same'],
        ['an edit of the moves', { moves: [move(-30)] }, at(2, 200), false, 'same'],
        ['measuring', { measureActive: true }, at(2, 200), false, 'same'],
        ['a pan within the margin', {}, at(2, 350), false, 'same'],
        ['the wheel turning', {}, at(3, 350), true, 'same'],
        ['the wheel settled', {}, at(3, 350), false, 'new'],
        ['a pan past the margin', {}, at(3, 900), false, 'new'],
        ['another offset', { dxfOverlay1: placed({ offsetZ: 5 }) }, at(3, 900), false, 'new'],
        ['a layer hidden', { dxfOverlay1: placed({ visibleLayers: ['FRAME'] }) }, at(3, 900), false, 'new'],
        ['the overlays hidden', { dxfVisible: false }, at(3, 900), false, 'none'],
        ['shown again', {}, at(3, 900), false, 'new'],
        ['a second overlay', { dxfOverlay2: placed({ mirrorZ: true }) }, at(3, 900), false, 'new'],
        ['K1 hidden: its work-zero mark goes', { hiddenChannels: new Set([1]) }, at(3, 900), false, 'new'],
      ];
      let props = base;
      for (const [note, change, f, settling, want] of cases) {
        props = { ...props, ...change, ...(note === 'shown again' ? { dxfVisible: true } : {}) };
        const before = painted();
        const got = layer.frame(props, f, settling);
        if (want === 'same') expect(got, note).toBe(shown);
        if (want === 'none') expect(got, note).toBeNull();
        if (want === 'new') expect(got, note).not.toBe(shown);
        expect(painted() > before, note).toBe(want === 'new');
        if (got) shown = got;
      }
      // One canvas for the layer throughout, and one under it for the
      // core's pixels, laid over the work-zero marks.
      expect(made).toHaveLength(2);
      expect(made[1].log.some((l) => /^putImageData\(.*,-?\d+,-?\d+,\d+,\d+,[1-9]\d*,[1-9]\d*\)$/.test(l))).toBe(true);
      expect(made[0].log.some((l) => l.startsWith('drawImage(canvas'))).toBe(true);

      // Where the drawing lies is no input of the path layer's picture.
      const paths = new PathLayer({} as PathLayerHost);
      expect(sameKey(paths.key(base, 2, false), paths.key({ ...base, dxfOverlay1: placed({ offsetZ: 5 }) }, 2, false))).toBe(true);
      layer.free();
    } finally {
      freeDxf(dxf);
    }
  });
});
