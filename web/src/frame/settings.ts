// The settings panel's rules apart from its layout: the last-check text and
// the automatic-check switch's storage.
import { readStorage, writeStorage } from '../base/storage';

export const AUTO_CHECK_KEY = 'autoCheckUpdates';
export const LAST_CHECK_KEY = 'lastUpdateCheck';

/** The largest time value a date can hold, in ms either side of 1970. */
const MAX_DATE_MS = 8.64e15;

// Exported for its tests, which check it alone; in the page only `lastCheckText` calls it.
/** A stored check time: a decimal integer within the range of dates, else none ("", "abc", "1e400"). */
export function storedCheckTime(value: string | null): number | null {
  if (value === null || !/^[0-9]+$/.test(value)) return null;
  const ms = Number(value);
  return ms <= MAX_DATE_MS ? ms : null;
}

/**
 * The last-check text: this window's own last check as a local time of day,
 * else the stored time as local date and time, else `never`. The formats are
 * the web view's locale's, not the interface language's.
 */
export function lastCheckText(lastChecked: number | null, stored: string | null, never: string): string {
  if (lastChecked !== null) return new Date(lastChecked).toLocaleTimeString();
  const ms = storedCheckTime(stored);
  return ms === null ? never : new Date(ms).toLocaleString();
}

export const readAutoCheck = (): boolean => readStorage(AUTO_CHECK_KEY) !== 'false';
export const writeAutoCheck = (on: boolean): void => {
  writeStorage(AUTO_CHECK_KEY, on ? 'true' : 'false');
};
