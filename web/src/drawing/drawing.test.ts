import { describe, expect, it } from 'vitest';
import {
  BinaryDxfError, buildToolpathDxf, dxfEntity, freeDxf, importDxf, importDxfFile, parseDxf, toolpathDxfText, type DxfDocument,
} from '../core/drawing';
import { defaultMachineConfig } from '../core/interpreter';
import { pipelineMoves, runPipeline } from '../core/pipeline';
import { buildDxfSnapIndex, dxfFitBox } from '../core/view';
import { importScale, newOverlay, typedOffset, typedScale } from './state';

const DRAWING = [
  '0', 'SECTION', '2', 'ENTITIES',
  '0', 'LINE', '8', 'A', '10', '0', '20', '0', '11', '10', '21', '5',
  '0', 'ARC', '8', 'B', '10', '1e400', '20', '2', '40', '3', '50', '0', '51', '90',
  '0', 'CIRCLE', '8', 'A', '10', '20', '20', '0', '40', '2',
  '0', 'ENDSEC', '0', 'EOF',
].join('\r\n');
const INF = { minZ: Infinity, maxZ: -Infinity, minX: Infinity, maxX: -Infinity };

describe('DXF import road', () => {
  it('hands the same drawing over as columns as the JSON reader gives', () => {
    const json = parseDxf(DRAWING, 'part.dxf');
    const held = importDxf(DRAWING, 'part.dxf');
    try {
      expect(held.filename).toBe('part.dxf');
      expect(held.layers).toEqual(json.layers);
      expect(held.layers.map((l) => l.name)).toEqual(['0', 'A', 'B']);
      expect(held.columns?.count).toBe(3);
      expect([0, 1, 2].map((i) => dxfEntity(held, i))).toEqual(json.entities);
      expect(Number.isNaN((json.entities![1] as { cx: number }).cx)).toBe(true);
      // Fit and snapping by handle match those over the JSON document.
      const byHandle = newOverlay(held, 2, true, ['A']);
      const byJson = newOverlay(json, 2, true, ['A']);
      expect(dxfFitBox(byHandle, null, INF)).toEqual(dxfFitBox(byJson, null, INF));
      expect(dxfFitBox(byHandle, null, INF)).toEqual({ minZ: 0, maxZ: 44, minX: -2, maxX: 5 });
      const index = buildDxfSnapIndex(byHandle);
      // The arc whose centre is not a number is indexed too, and never found.
      const all = buildDxfSnapIndex(newOverlay(held, 1, false, ['A', 'B']));
      try {
        expect(index.find(20, 5, 1)).toMatchObject({ type: 'endpoint', entityId: 0 });
        expect(all.find(20, 0, 0.5)).toMatchObject({ type: 'center', entityId: 2 });
        expect(all.find(0, 2, 0.5)).toBeNull();
      } finally {
        index.free();
        all.free();
      }
    } finally {
      freeDxf(held);
    }
  });

  it('reads a drawing whose text is not all ASCII, layer names and all', () => {
    const text = DRAWING.replace(/\r\n8\r\nA\r\n/g, '\r\n8\r\nKontur Ø€\r\n');
    const held = importDxf('999\r\nÄnderung 😀\r\n' + text, 'Teil-ß.dxf');
    try {
      expect(held.filename).toBe('Teil-ß.dxf');
      expect(held.layers.map((l) => l.name)).toEqual(['0', 'Kontur Ø€', 'B']);
      expect([0, 1, 2].map((i) => dxfEntity(held, i))).toEqual(parseDxf(text).entities);
    } finally {
      freeDxf(held);
    }
  });

  it('refuses a binary drawing and reads a text that is no drawing as empty', () => {
    expect(() => importDxf('AutoCAD Binary DXF\r\n\u001a\u0000', 'b.dxf')).toThrow(BinaryDxfError);
    const empty = importDxf('hello', 'x.dxf');
    expect(empty.layers).toEqual([{ name: '0', aciColor: 7 }]);
    expect(empty.columns?.count).toBe(0);
    freeDxf(empty);
  });

  // A chosen file's bytes go to the module as they are; the drawing must be
  // the one its text() would have given, byte order marks and ill-formed
  // sequences (replaced by U+FFFD) included.
  it('reads a chosen file as the text the file gives', async () => {
    const utf8 = (s: string) => Array.from(new TextEncoder().encode(s));
    const named = (name: number[]) => [...utf8(DRAWING.slice(0, DRAWING.indexOf('\r\n8\r\nA') + 5)), ...name, ...utf8(DRAWING.slice(DRAWING.indexOf('\r\n8\r\nA') + 6))];
    const same = (a: DxfDocument, b: DxfDocument) => {
      expect(a.filename).toBe(b.filename);
      expect(a.layers).toEqual(b.layers);
      expect(a.columns?.count).toBe(b.columns?.count);
      expect(Array.from({ length: a.columns!.count }, (_, i) => dxfEntity(a, i))).toEqual(Array.from({ length: b.columns!.count }, (_, i) => dxfEntity(b, i)));
    };
    const cases: [string, number[]][] = [
      ['ASCII', utf8(DRAWING)],
      ['byte order mark', [0xef, 0xbb, 0xbf, ...utf8(DRAWING)]],
      ['two marks', [0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, ...utf8(DRAWING)]],
      ['well-formed', named(utf8('Kontur Ø€ 😀'))],
      ['lone byte', named([0x41, 0xff, 0x42])],
      ['overlong', named([0xc0, 0xaf, 0xe0, 0x80, 0xaf])],
      ['surrogate', named([0xed, 0xa0, 0x80])],
      ['above U+10FFFF', named([0xf4, 0x90, 0x80, 0x80])],
      ['cut short', [...utf8(DRAWING), 0xf0, 0x9f]],
      ['no drawing', utf8('hello')],
    ];
    for (const [what, bytes] of cases) {
      const blob = new Blob([new Uint8Array(bytes)]);
      const file = await importDxfFile(blob, 'f.dxf');
      const text = importDxf(await blob.text(), 'f.dxf');
      try {
        expect(file.layers.length, what).toBeGreaterThan(0);
        same(file, text);
      } finally {
        freeDxf(file);
        freeDxf(text);
      }
    }
    const layerNames = async (bytes: number[]) => {
      const d = await importDxfFile(new Blob([new Uint8Array(bytes)]));
      freeDxf(d);
      return d.layers.map((l) => l.name);
    };
    expect(await layerNames(named([0x41, 0xff, 0x42]))).toEqual(['0', 'A\uFFFDB', 'B', 'A']);
    await expect(importDxfFile(new Blob([new Uint8Array([0xef, 0xbb, 0xbf, ...utf8('AutoCAD Binary DXF\r\n\u001a'), 0x00, 0xff])]))).rejects.toThrow(BinaryDxfError);
  });

  it.each([
    ['1', 1, 1, 1], ['25.4', 25.4, 25.4, 25.4], ['0', 1, 0, null], ['abc', 1, 0, null], ['', 1, 0, null],
    ['-2', 1, -2, null], ['1e400', 1, 0, null], [' 0.5 ', 0.5, 0.5, 0.5],
  ])('typed %j: import scale %s, offset %s, panel scale %s', (text, scale, offset, panelScale) => {
    expect(importScale(text)).toBe(scale);
    expect(typedOffset(text)).toBe(offset);
    expect(typedScale(text)).toBe(panelScale);
  });
});

describe('tool path export', () => {
  it('builds from the moves the pipeline holds, and answers null without any', () => {
    const config = { ...defaultMachineConfig(), mode: '1-channel' as const };
    const run = (textK1: string) =>
      runPipeline({ textK1, textK2: '', config, optimizeMode: false, macroScope: 'global', userValuesK1: new Map(), userValuesK2: new Map() });
    run('');
    const signs = { xSign: 1, zSign: 1, zAdd: 0 };
    expect(toolpathDxfText({ splitByTool: false, diameterMode: false }, signs, signs)).toBeNull();
    run('T0101\nG0 X50 Z5\nG1 Z-20 F0.2\nG2 X60 Z-25 R5');
    const text = toolpathDxfText({ splitByTool: true, diameterMode: false }, signs, signs);
    expect(text).toBe(buildToolpathDxf(pipelineMoves(1), [], { splitByTool: true, diameterMode: false }));
    expect(text).toContain('\nARC\n8\nCH1_T0101\n');
    run('');
  });
});
