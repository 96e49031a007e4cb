import { describe, expect, it } from 'vitest';
import { extensionOf, folderOf, isProgramFileName, normalizeLineEnds } from './text';

describe('line ends', () => {
  it('turns CR LF and lone CR into LF, in that order', () => {
    expect(normalizeLineEnds('a\r\nb\rc\n\r\nd\r')).toBe('a\nb\nc\n\nd\n');
    expect(normalizeLineEnds('\r\r\n')).toBe('\n\n');
  });
});

describe('program file names', () => {
  it.each([
    ['PROG', true], ['part.dxf', false], ['PART.NC', true], ['/home/u/v1.2/PROG', true], ['C:\\jobs.d\\x.MPF', true],
    ['a.tap', true], ['a.iso', true], ['a.txt', true], ['a.cnc', true], ['a.nc.bak', false], ['noext.', false],
  ] as const)('%s -> %s', (name, ok) => expect(isProgramFileName(name)).toBe(ok));
  it('reads the extension and the folder of a path', () => {
    expect(extensionOf('/a.b/c')).toBe('');
    expect(extensionOf('x/Y.NC')).toBe('.nc');
    expect(folderOf('/home/u/prog.nc')).toBe('/home/u/');
    expect(folderOf('C:\\a\\b.nc')).toBe('C:\\a\\');
  });
});
