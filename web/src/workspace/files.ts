// Program files in and out: the web view's file pickers where it has them,
// the shell's dialogs and file commands inside the shell (WebKitGTK has no
// writable file handles), and downloads where nothing can be written.
import { inShell, invoke } from '../shell/bridge';
import { baseName, PROGRAM_EXTENSIONS } from './text';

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

export const SAVE_FILE_TYPE = {
  description: 'G-code',
  accept: { 'text/plain': [...PROGRAM_EXTENSIONS] },
};

/** Offers the text as a download under `filename`. */
export function downloadText(text: string, filename: string): void {
  const blob = new Blob([text], { type: 'text/plain;charset=utf-8' });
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

/** One picked file read as text; "cancelled" on a user abort; null without a picker or on failure. */
export async function openWithPicker(): Promise<OpenedFile | 'cancelled' | null> {
  if (inShell()) {
    try {
      const r = await invoke<{ path: string; name: string; content: string } | null>('open_file_dialog', {
        filterName: '',
        filterExts: '',
      });
      if (!r) return 'cancelled';
      return { content: r.content, filename: r.name || baseName(r.path), handle: { kind: 'shell', path: r.path } };
    } catch (e) {
      console.error(e);
      return 'cancelled';
    }
  }
  const pick = pickers().showOpenFilePicker;
  if (!pick) return null;
  try {
    const [handle] = await pick.call(window, { multiple: false });
    const file = await handle.getFile();
    return { content: await file.text(), filename: file.name, handle };
  } catch (e) {
    return isAbort(e) ? 'cancelled' : null;
  }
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
