// Text rules every window shares: line ends, line counts and program file
// names.

/** CR LF and then lone CR become LF. */
export function normalizeLineEnds(text: string): string {
  return text.indexOf('\r') < 0 ? text : text.replace(/\r\n/g, '\n').replace(/\r/g, '\n');
}

export function lineCount(text: string): number {
  let n = 1;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) n++;
  return n;
}

export const PROGRAM_EXTENSIONS = ['.nc', '.tap', '.mpf', '.iso', '.txt', '.cnc'] as const;

/** The name's part after the last "/" or "\". */
export function baseName(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.slice(cut + 1);
}

/** The folder of a path with its trailing separator, "" without one. */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.slice(0, cut + 1);
}

// Exported for its tests, which check it alone; in the page only `isProgramFileName` calls it.
/** The file name's extension from its last "." on, lower-cased; "" when it has none. */
export function extensionOf(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot).toLowerCase();
}

/** A dropped file must have one of the program extensions or none at all. */
export function isProgramFileName(path: string): boolean {
  const ext = extensionOf(path);
  return ext === '' || (PROGRAM_EXTENSIONS as readonly string[]).includes(ext);
}
