// Program files in and out: the web view's file pickers where it has them,
// the shell's dialogs and file commands inside the shell (WebKitGTK has no
// writable file handles), and downloads where nothing can be written.
import { inShell, invoke } from '../shell/bridge';
import { baseName, normalizeLineEnds, PROGRAM_EXTENSIONS } from './text';
import type { ExtraTextKey } from '../i18n';

/** A writable file: a picker's handle, or a path the shell writes to. */
export type WritableFile = { kind: 'shell'; path: string } | FileSystemFileHandleLike;

interface WritableStreamLike {
  write(data: string): Promise<void>;
  close(): Promise<void>;
}
export interface FileSystemFileHandleLike {
  name: string;
  getFile(): Promise<File>;
  createWritable?(): Promise<WritableStreamLike>;
}

export interface OpenedFile {
  content: string;
  filename: string;
  handle: WritableFile | null;
}

export interface SourceFile {
  filename: string;
  handle: WritableFile | null;
}

const isShellFile = (h: WritableFile): h is { kind: 'shell'; path: string } =>
  (h as { kind?: string }).kind === 'shell';

interface PickerWindow {
  showOpenFilePicker?: (options?: unknown) => Promise<FileSystemFileHandleLike[]>;
  showSaveFilePicker?: (options?: unknown) => Promise<FileSystemFileHandleLike>;
}
const pickers = (): PickerWindow => (typeof window === 'undefined' ? {} : (window as unknown as PickerWindow));
const isAbort = (e: unknown) => (e as { name?: string } | null)?.name === 'AbortError';

/** The shell's reply when a file's bytes are not UTF-8. */
const SHELL_NOT_UTF8 = 'stream did not contain valid UTF-8';

/**
 * A file that was chosen or dropped and not loaded: `reason` is "not-text" for
 * NUL bytes or bytes that are not UTF-8 (a binary file named .nc), else the
 * reader's own error text.
 */
export class FileRefusedError extends Error {
  constructor(readonly fileName: string, readonly reason: string) {
    super(`${fileName}: ${reason}`);
    this.name = 'FileRefusedError';
  }
}

/** The status-band text of a refusal, from the language's lookup `t`. */
export function refusalText(t: (key: ExtraTextKey) => string | undefined, r: FileRefusedError): string {
  const fill = (template: string | undefined, params: Record<string, string>) =>
    (template ?? '').replace(/\{(name|error)\}/g, (_, k: string) => params[k] ?? '');
  return r.reason === 'not-text'
    ? fill(t('fileNotText'), { name: r.fileName })
    : fill(t('fileReadFailed'), { name: r.fileName, error: r.reason });
}

/** A program text holds no NUL character (a decoded binary file nearly always does). */
export const isProgramText = (text: string): boolean => !text.includes('\u0000');

/** Checks a text the shell read for `fileName`; throws FileRefusedError when it is not a program. */
export function checkProgramText(text: string, fileName: string): string {
  if (!isProgramText(text)) throw new FileRefusedError(fileName, 'not-text');
  return text;
}

/** The refusal of a failed shell read of `fileName` (its error text `e`). */
export function shellReadRefusal(fileName: string, e: unknown): FileRefusedError {
  const text = typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
  return new FileRefusedError(fileName, text === SHELL_NOT_UTF8 ? 'not-text' : text);
}

/** Bytes read and decoded per task: a long program's text is read over several tasks, each a few milliseconds. */
export const READ_SLICE_BYTES = 1 << 18;

/**
 * Reads a picked or dropped file as a program text (strict UTF-8, no NUL), or
 * throws FileRefusedError. `lf`: CR LF and lone CR come back as LF. The file
 * is read, decoded and checked a slice at a time, each slice in a task of its
 * own: in one go, a file of 100,000 lines held the page for a long task of
 * its reading and another of its decoding and line ends. `onPiece` gets each
 * part of the text as it is read, in order (what reads the text further can
 * then do so in the same tasks).
 */
export async function readProgramFile(
  file: Blob & { readonly name: string },
  lf = false,
  onPiece?: (piece: string) => void,
): Promise<string> {
  const decoder = new TextDecoder('utf-8', { fatal: true });
  const parts: string[] = [];
  // A CR at the end of a slice may be the first half of a CR LF.
  let heldCr = false;
  const take = (piece: string) => {
    if (!isProgramText(piece)) throw new FileRefusedError(file.name, 'not-text');
    if (lf) {
      if (heldCr) piece = `\r${piece}`;
      heldCr = piece.endsWith('\r');
      piece = normalizeLineEnds(heldCr ? piece.slice(0, -1) : piece);
    }
    parts.push(piece);
    onPiece?.(piece);
  };
  for (let at = 0, last = false; !last; at += READ_SLICE_BYTES) {
    const bytes = await file.slice(at, at + READ_SLICE_BYTES).arrayBuffer();
    last = at + READ_SLICE_BYTES >= file.size;
    let piece: string;
    try {
      piece = decoder.decode(bytes, { stream: !last });
    } catch {
      throw new FileRefusedError(file.name, 'not-text');
    }
    take(piece);
  }
  if (heldCr) {
    parts.push('\n');
    onPiece?.('\n');
  }
  // Joining a long text's slices is a task of its own, not one more step of the last slice's.
  if (parts.length > 1) await new Promise((resolve) => setTimeout(resolve, 0));
  return parts.join('');
}

export const SAVE_FILE_TYPE = {
  description: 'G-code',
  accept: { 'text/plain': [...PROGRAM_EXTENSIONS] },
};

/** Offers the text as a download under `filename`. */
export function downloadText(text: string, filename: string, type = 'text/plain;charset=utf-8'): void {
  const blob = new Blob([text], { type });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = filename;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  URL.revokeObjectURL(url);
}

/**
 * One picked file read as a program text; "cancelled" on a user abort; null
 * without a picker. A file that was chosen but cannot be loaded (not a text,
 * unreadable) throws FileRefusedError, so the caller can say so.
 */
export async function openWithPicker(): Promise<OpenedFile | 'cancelled' | null> {
  if (inShell()) {
    let r: { path: string; name: string; content: string } | null;
    try {
      r = await invoke<{ path: string; name: string; content: string } | null>('open_file_dialog', {
        filterName: '',
        filterExts: '',
      });
    } catch (e) {
      // The shell names the chosen file before its reason: "name: reason".
      const text = String(e);
      const cut = text.indexOf(': ');
      throw cut > 0 ? shellReadRefusal(text.slice(0, cut), text.slice(cut + 2)) : new FileRefusedError('', text);
    }
    if (!r) return 'cancelled';
    const filename = r.name || baseName(r.path);
    return { content: checkProgramText(r.content, filename), filename, handle: { kind: 'shell', path: r.path } };
  }
  const pick = pickers().showOpenFilePicker;
  if (!pick) return null;
  let handle: FileSystemFileHandleLike;
  let file: File;
  try {
    [handle] = await pick.call(window, { multiple: false });
    file = await handle.getFile();
  } catch (e) {
    if (isAbort(e)) return 'cancelled';
    return null;
  }
  return { content: await readProgramFile(file), filename: file.name, handle };
}

/** Writes the whole text into the file, or downloads it under `filename` when that cannot be done. */
export async function writeOrDownload(
  text: string,
  filename: string,
  handle: WritableFile | null,
): Promise<'written' | 'downloaded'> {
  if (handle) {
    try {
      if (isShellFile(handle)) {
        await invoke('write_file_content', { path: handle.path, content: text });
        return 'written';
      }
      if (handle.createWritable) {
        const w = await handle.createWritable();
        await w.write(text);
        await w.close();
        return 'written';
      }
    } catch (e) {
      console.error(e);
    }
  }
  downloadText(text, filename);
  return 'downloaded';
}

/** A kind of file to save: the picker's file type and the shell dialog's filter. */
export interface SaveFileKind {
  pickerType: { description: string; accept: Record<string, string[]> };
  filterName: string;
  filterExt: string;
  /** A picker failure other than a cancel downloads the text under the suggested name. */
  downloadOnFailure?: boolean;
}
export const PROGRAM_FILE_KIND: SaveFileKind = { pickerType: SAVE_FILE_TYPE, filterName: 'G-code', filterExt: 'nc' };

/** The chosen file after writing the text into it; null when cancelled or only downloaded. */
export async function saveWithPicker(
  text: string,
  suggestedName: string,
  kind: SaveFileKind = PROGRAM_FILE_KIND,
): Promise<SourceFile | null> {
  if (inShell()) {
    try {
      const path = await invoke<string | null>('save_file_dialog', {
        content: text,
        defaultFilename: suggestedName,
        filterName: kind.filterName,
        filterExt: kind.filterExt,
      });
      return path ? { filename: baseName(path), handle: { kind: 'shell', path } } : null;
    } catch (e) {
      console.error(e);
      return null;
    }
  }
  const pick = pickers().showSaveFilePicker;
  if (pick) {
    try {
      const handle = await pick.call(window, { suggestedName, types: [kind.pickerType] });
      if (handle.createWritable) {
        const w = await handle.createWritable();
        await w.write(text);
        await w.close();
      }
      return { filename: handle.name, handle };
    } catch (e) {
      if (isAbort(e)) return null;
      if (kind.downloadOnFailure) {
        console.error(e);
        downloadText(text, suggestedName);
        return null;
      }
    }
  }
  const answer = window.prompt('Názov súboru:', suggestedName);
  if (answer !== null && answer.trim() !== '') downloadText(text, answer.trim());
  return null;
}
