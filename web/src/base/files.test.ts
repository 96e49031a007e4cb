// The file road inside the shell: dialogs and writes through its commands,
// downloads where a write fails.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DocBuilder, takePreparedDoc } from './editor';
import { FileRefusedError, openWithPicker, READ_SLICE_BYTES, readProgramFile, saveWithPicker, writeOrDownload } from './files';

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
const g = globalThis as unknown as Record<string, unknown>;
let downloads: string[];

function shell(invoke: Invoke) {
  g.window = { __VELQUOR__: { label: 'main', invoke, listen: async () => () => {} } };
}

beforeEach(() => {
  downloads = [];
  g.document = {
    createElement: () => {
      const a = { href: '', download: '', style: {}, click: () => downloads.push(a.download), remove: () => {} };
      return a;
    },
    body: { appendChild: () => {} },
  };
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  delete g.window;
  delete g.document;
  vi.restoreAllMocks();
});

describe('program files inside the shell', () => {
  it('overwrites the opened file through the shell and downloads when the write fails', async () => {
    const calls: unknown[] = [];
    shell(async (cmd, args) => {
      calls.push([cmd, args]);
      if (args?.path === '/ro/p.nc') throw 'Permission denied (os error 13)';
      return null;
    });
    expect(await writeOrDownload('G0 X1', 'p.nc', { kind: 'shell', path: '/w/p.nc' })).toBe('written');
    expect(calls).toEqual([['write_file_content', { path: '/w/p.nc', content: 'G0 X1' }]]);
    expect(await writeOrDownload('G0 X1', 'p.nc', { kind: 'shell', path: '/ro/p.nc' })).toBe('downloaded');
    expect(await writeOrDownload('G0 X1', 'dropped.nc', null)).toBe('downloaded');
    expect(downloads).toEqual(['p.nc', 'dropped.nc']);
  });

  it('opens through the shell dialog, a cancel changing nothing', async () => {
    let answer: unknown = { path: '/home/u/jobs.v2/PART.MPF', name: 'PART.MPF', content: 'G0 X1' };
    shell(async () => answer);
    expect(await openWithPicker()).toEqual({
      content: 'G0 X1',
      filename: 'PART.MPF',
      handle: { kind: 'shell', path: '/home/u/jobs.v2/PART.MPF' },
    });
    answer = null;
    expect(await openWithPicker()).toBe('cancelled');
  });

  it('saves a new file through the shell dialog and keeps the chosen path for overwriting', async () => {
    const calls: unknown[] = [];
    shell(async (cmd, args) => {
      calls.push([cmd, args]);
      return '/home/u/out.nc';
    });
    expect(await saveWithPicker('G0 X1', 'program_K2.nc')).toEqual({
      filename: 'out.nc',
      handle: { kind: 'shell', path: '/home/u/out.nc' },
    });
    expect(calls).toEqual([
      ['save_file_dialog', { content: 'G0 X1', defaultFilename: 'program_K2.nc', filterName: 'G-code', filterExt: 'nc' }],
    ]);
  });
});

describe('a drawing saved by file kind', () => {
  const DXF = { pickerType: { description: 'DXF Drawing', accept: { 'application/dxf': ['.dxf'] } }, filterName: 'DXF Drawing', filterExt: 'dxf', downloadOnFailure: true };

  it('asks the shell dialog with the kind’s filter', async () => {
    const calls: unknown[] = [];
    shell(async (cmd, args) => {
      calls.push([cmd, args]);
      return null;
    });
    expect(await saveWithPicker('0\nEOF', 'toolpath.dxf', DXF)).toBeNull();
    expect(calls).toEqual([
      ['save_file_dialog', { content: '0\nEOF', defaultFilename: 'toolpath.dxf', filterName: 'DXF Drawing', filterExt: 'dxf' }],
    ]);
  });

  it.each([
    ['a cancel', { name: 'AbortError' }, []],
    ['any other failure', new Error('denied'), ['toolpath.dxf']],
  ])('in a browser, %s of the picker downloads %j', async (_what, failure, downloaded) => {
    const asked: unknown[] = [];
    g.window = {
      showSaveFilePicker: async (options: unknown) => {
        asked.push(options);
        throw failure;
      },
      prompt: () => 'never.dxf',
    };
    expect(await saveWithPicker('0\nEOF', 'toolpath.dxf', DXF)).toBeNull();
    expect(asked).toEqual([{ suggestedName: 'toolpath.dxf', types: [DXF.pickerType] }]);
    expect(downloads).toEqual(downloaded);
  });
});

describe('reading a program file a slice at a time', () => {
  // Text whose byte at the slice boundary is the first byte of `tail`'s
  // second character: a CR LF, a two-byte and a four-byte character split across slices.
  const padTo = (tail: string, bytes = READ_SLICE_BYTES - 1) => 'G'.repeat(bytes) + tail;
  const file = (parts: BlobPart[]) => new File(parts, 'part.nc');
  const refused = (p: Promise<unknown>) =>
    p.then(() => null, (e: unknown) => (e instanceof FileRefusedError ? e.reason : String(e)));

  it.each([
    ['CR LF across the boundary', padTo('\r\nX1\rX2\r'), padTo('\nX1\nX2\n')],
    ['a lone CR at the boundary', padTo('\rX1'), padTo('\nX1')],
    ['a two-byte character across it', padTo('\u00e9\r\n'), padTo('\u00e9\n')],
    ['a four-byte character across it', padTo('\u{1F527}\n', READ_SLICE_BYTES - 2), padTo('\u{1F527}\n', READ_SLICE_BYTES - 2)],
    ['an empty file', '', ''],
    ['a short file', 'G0 X1\r\nM30', 'G0 X1\nM30'],
  ])('%s: the text whole, line ends as they were or as LF, and the editor document built piece by piece', async (_what, text, lf) => {
    expect(await readProgramFile(file([text]))).toBe(text);
    expect(await readProgramFile(file([text]), true)).toBe(lf);
    const doc = new DocBuilder();
    const read = await readProgramFile(file([text]), true, (piece) => doc.add(piece));
    doc.offer(read);
    const made = takePreparedDoc(read);
    expect(made?.toString()).toBe(lf);
    expect(made?.lines).toBe(lf.split('\n').length);
    expect(takePreparedDoc(read)).toBeNull();
  });

  it.each([
    ['a NUL in a later slice', [padTo('X\u0000')]],
    ['bytes that are not UTF-8 in a later slice', [padTo('X'), new Uint8Array([0xc3, 0x28])]],
    ['a character cut off at the end', [padTo('X'), new Uint8Array([0xe2, 0x82])]],
  ])('refuses %s as not a text', async (_what, parts) => {
    expect(await refused(readProgramFile(file(parts)))).toBe('not-text');
    expect(await refused(readProgramFile(file(parts), true))).toBe('not-text');
  });
});
