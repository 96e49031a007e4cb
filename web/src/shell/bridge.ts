// The shell's script bridge. Inside the shell every document has
// `window.__VELQUOR__` (invoke, listen); in a plain browser there is none,
// invoke rejects and listen hands back a no-op, so callers need no branches
// beyond the ones where the two roads really differ.

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface ShellBridge {
  label: string;
  invoke(command: string, args?: unknown): Promise<unknown>;
  listen(event: string, callback: (e: ShellEvent) => void): Promise<() => void>;
}

/** File drags over the window, with absolute paths and physical-pixel positions. */
export const DRAG_DROP_EVENT = 'velquor://drag-drop';

export interface DragDropPayload {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths?: string[];
  position?: { x: number; y: number };
}

/** Running totals of an update package's download; `contentLength` null when undeclared. */
export const UPDATE_DOWNLOAD_PROGRESS_EVENT = 'velquor://update-download-progress';

export interface DownloadProgress {
  chunkLength: number;
  contentLength: number | null;
}

export function shellBridge(): ShellBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  return (window as unknown as { __VELQUOR__?: ShellBridge }).__VELQUOR__;
}

export function inShell(): boolean {
  return shellBridge() !== undefined;
}

/** Runs a shell command; rejects with the shell's error text (or "not running inside the shell"). */
export async function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  const bridge = shellBridge();
  if (!bridge) throw new Error('not running inside the shell');
  try {
    return (await bridge.invoke(command, args)) as T;
  } catch (e) {
    throw e instanceof Error ? e : new Error(String(e));
  }
}

/** Subscribes to a shell event; resolves to the function that ends the subscription. */
export async function listen<T = unknown>(event: string, callback: (payload: T) => void): Promise<() => void> {
  const bridge = shellBridge();
  if (!bridge) return () => {};
  return bridge.listen(event, (e) => callback(e.payload as T));
}
