// Local storage that never throws: a window whose storage is unavailable (or
// whose quota is full) keeps working with its defaults.

export function readStorage(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStorage(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // the choice still holds for this window
  }
}
