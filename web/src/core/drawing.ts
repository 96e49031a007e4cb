// DXF drawings: the reader, the colour table, the overlay placement and the
// tool path writer. An imported drawing stays in the module under a handle;
// its entities reach the page once, as typed columns.
import { callCore, coreModule, CoreError, withUtf8, type CoreModule } from './runtime';
import type { Move } from './interpreter';

export interface DxfLayer {
  name: string;
  aciColor: number;
}
export type DxfEntity =
  | { type: 'LINE'; layer: string; x1: number; y1: number; x2: number; y2: number }
  | { type: 'ARC'; layer: string; cx: number; cy: number; r: number; startAngle: number; endAngle: number }
  | { type: 'CIRCLE'; layer: string; cx: number; cy: number; r: number };

/**
 * A drawing's entities as columns: type (0 LINE, 1 ARC, 2 CIRCLE), the index
 * of the entity's layer in `layers`, and five values per entity (LINE x1 y1
 * x2 y2 -, ARC cx cy r startAngle endAngle, CIRCLE cx cy r 0 360). A value
 * that did not read as a number is NaN.
 */
export interface DxfColumns {
  count: number;
  type: Uint8Array;
  layer: Int32Array;
  values: Float64Array;
}

export interface DxfDocument {
  filename: string;
  layers: DxfLayer[];
  /** Present on documents read as JSON (tests); imported ones carry columns. */
  entities?: DxfEntity[];
  /** The module's handle of an imported drawing (free it with freeDxf). */
  handle?: number;
  columns?: DxfColumns;
}

export interface DxfOverlay {
  dxf: DxfDocument;
  zeroPoint: { x: number; y: number };
  offsetZ: number;
  offsetX: number;
  mirrorZ: boolean;
  mirrorX: boolean;
  scale: number;
  diameterMode: boolean;
  visibleLayers: string[];
}

const ENTITY_NUMBERS = ['x1', 'y1', 'x2', 'y2', 'cx', 'cy', 'r', 'startAngle', 'endAngle'] as const;

// Interface of the core's drawing module (only the tests call it so far).
/** The reader as one JSON call (values that are not numbers come back as NaN). */
export function parseDxf(text: string, filename = 'overlay.dxf'): DxfDocument {
  const d = callCore<DxfDocument>('parseDxf', [text, filename]);
  for (const e of d.entities ?? []) {
    const rec = e as unknown as Record<string, unknown>;
    for (const k of ENTITY_NUMBERS) if (k in rec && rec[k] === null) rec[k] = NaN;
  }
  return d;
}

export const aciToHex = (aci: number): string => callCore<string>('aciToHex', [aci]);

/** Drawing units to the lathe plane (x a radius, before any channel transform). */
export const dxfToLathe = (x: number, y: number, overlay: Omit<DxfOverlay, 'dxf' | 'visibleLayers'>): { z: number; x: number } =>
  callCore('dxfToLathe', [x, y, overlay]);

export interface ToolpathDxfOptions {
  splitByTool: boolean;
  diameterMode: boolean;
}
export interface ChannelSignsArg {
  xSign: number;
  zSign: number;
  zAdd?: number;
}

// Interface of the core's drawing module (only the tests call it so far).
/** The writer over move lists passed in (tests); the workspace uses toolpathDxfText. */
export const buildToolpathDxf = (
  k1: readonly Move[], k2: readonly Move[], options: ToolpathDxfOptions,
  t1: ChannelSignsArg = { xSign: 1, zSign: 1, zAdd: 0 }, t2: ChannelSignsArg = { xSign: 1, zSign: 1, zAdd: 0 },
): string => callCore<string>('buildToolpathDxf', [k1, k2, options, t1, t2]);

/** The DXF text of the final moves the pipeline holds, or null when both channels have none. */
export const toolpathDxfText = (options: ToolpathDxfOptions, t1: ChannelSignsArg, t2: ChannelSignsArg): string | null =>
  callCore<string | null>('exportToolpathDxf', [options, t1, t2]);

/** Thrown by importDxf for a binary DXF; the message is the one the user sees. */
export class BinaryDxfError extends Error {
  constructor() {
    super('Binary DXF is not supported: save the drawing as ASCII DXF.');
    this.name = 'BinaryDxfError';
  }
}

interface DrawingCore extends CoreModule {
  _vq_dxf_import(text: number, bytes: number, name: number, nameBytes: number): number;
  _vq_dxf_import_file(bytes: number, size: number, name: number, nameBytes: number): number;
  _vq_dxf_columns(handle: number): number;
  _vq_dxf_free(handle: number): void;
}
const core = (): DrawingCore => coreModule() as DrawingCore;

const decoder = new TextDecoder();

/** A drawing read by the module as its document: handle, layers and columns (copied out of the module's memory). */
function heldDocument(mod: DrawingCore, handle: number): DxfDocument {
  if (handle === -2) throw new BinaryDxfError();
  if (handle < 0) throw new CoreError('the drawing could not be read');
  const hp = mod._vq_dxf_columns(handle);
  if (!hp) throw new CoreError('the drawing could not be handed over');
  const buf = mod.HEAPU8.buffer;
  const h = new Int32Array(buf, hp, 6).slice();
  const n = h[0];
  const info = JSON.parse(decoder.decode(new Uint8Array(buf, h[4], h[5]))) as { filename: string; layers: DxfLayer[] };
  return {
    filename: info.filename,
    layers: info.layers,
    handle,
    columns: {
      count: n,
      type: new Uint8Array(buf, h[1], n).slice(),
      layer: new Int32Array(buf, h[2], n).slice(),
      values: new Float64Array(buf, h[3], n * 5).slice(),
    },
  };
}

/**
 * Reads a DXF text and keeps the drawing in the module; the document carries
 * its handle, its layers and its entities as columns. Throws BinaryDxfError
 * for a binary DXF.
 */
export function importDxf(text: string, filename = 'overlay.dxf'): DxfDocument {
  const mod = core();
  return heldDocument(mod, withUtf8(mod, text, (tp, tb) => withUtf8(mod, filename, (np, nb) => mod._vq_dxf_import(tp, tb, np, nb))));
}

/**
 * The same from a chosen file's bytes, read as UTF-8 text as the file's own
 * text() reads it: the bytes go once into the module, never through a page
 * string. Bytes that are not well-formed UTF-8 are decoded here, with the
 * replacement character, and read as that text.
 */
export function importDxfBytes(bytes: Uint8Array, filename = 'overlay.dxf'): DxfDocument {
  const mod = core();
  const ptr = mod._malloc(bytes.length + 1);
  if (!ptr) throw new CoreError('out of memory');
  let handle: number;
  try {
    mod.HEAPU8.set(bytes, ptr);
    handle = withUtf8(mod, filename, (np, nb) => mod._vq_dxf_import_file(ptr, bytes.length, np, nb));
  } finally {
    mod._free(ptr);
  }
  return handle === -3 ? importDxf(decoder.decode(bytes), filename) : heldDocument(mod, handle);
}

/** A chosen file read as a drawing (see importDxfBytes). */
export async function importDxfFile(file: Blob, filename = 'overlay.dxf'): Promise<DxfDocument> {
  return importDxfBytes(new Uint8Array(await file.arrayBuffer()), filename);
}

/** Releases an imported drawing kept by the module (documents without a handle are left alone). */
export function freeDxf(doc: DxfDocument | null | undefined): void {
  if (doc?.handle != null) core()._vq_dxf_free(doc.handle);
}

/** Number of entities of a document, whichever form it has. */
export const dxfEntityCount = (doc: DxfDocument): number => doc.columns?.count ?? doc.entities?.length ?? 0;

const TYPES = ['LINE', 'ARC', 'CIRCLE'] as const;

// Only the tests call it: they read a drawing's entities one by one, as the core imported them.
/** Entity `index` of a document as a record (from its columns when imported). */
export function dxfEntity(doc: DxfDocument, index: number): DxfEntity | null {
  if (doc.entities) return doc.entities[index] ?? null;
  const c = doc.columns;
  if (!c || !Number.isInteger(index) || index < 0 || index >= c.count) return null;
  const layer = doc.layers[c.layer[index]]?.name ?? '0';
  const v = c.values.subarray(index * 5, index * 5 + 5);
  const type = TYPES[c.type[index]] ?? 'LINE';
  if (type === 'LINE') return { type, layer, x1: v[0], y1: v[1], x2: v[2], y2: v[3] };
  if (type === 'ARC') return { type, layer, cx: v[0], cy: v[1], r: v[2], startAngle: v[3], endAngle: v[4] };
  return { type, layer, cx: v[0], cy: v[1], r: v[2] };
}
