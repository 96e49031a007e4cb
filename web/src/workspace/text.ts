// The workspace's pure rules: gutter width, the way an edit of the aligned
// two-channel view goes back into a program, drop targets and the setup sheet
// hand-over.
import { HANDOVER_KEY, HandoverSender, type StorageLike } from '../setup-sheet/handover';

/** Pixels of the line-number gutter for a field of `rows` rows. */
export function gutterWidth(rows: number): number {
  return Math.max(36, 8 * String(Math.max(1, Math.floor(rows))).length + 16);
}

export type LineMap = readonly (number | null)[];

export interface AlignedEdit {
  /** The program text after the edit. */
  program: string;
  /** The row map of the field text after the edit. */
  map: (number | null)[];
}

/**
 * Carries an edit of an aligned field back into its program. `before` is the
 * field text before the edit and `map` its row map (1-based program line per
 * row, null for a filler row), `after` the field text now, `program` the
 * program text the map was built from.
 *
 * When the edit keeps the number of rows and the map names every program line
 * at most once, each program row takes the new row at its index and text
 * typed on a filler row is dropped. Otherwise the rows that changed are found
 * (common rows at both ends kept) and the program lines shown in them are
 * replaced by the new rows, so no line outside the edit is lost or repeated.
 */
export function mapAlignedEdit(
  before: string,
  after: string,
  map: LineMap,
  program: string,
  /** Rows the editor knows to be untouched at the start and at the end. */
  hint?: { head: number; tail: number },
): AlignedEdit {
  const oldRows = before.split('\n');
  const newRows = after.split('\n');
  const programLines = program.split('\n');
  const seen = new Set<number>();
  let repeats = false;
  for (const e of map) {
    if (e === null) continue;
    if (seen.has(e)) repeats = true;
    seen.add(e);
  }
  if (!repeats && newRows.length === oldRows.length && map.length === oldRows.length) {
    const out: string[] = [];
    for (let i = 0; i < map.length; i++) if (map[i] !== null) out.push(newRows[i] ?? '');
    // Program lines the map does not show (none when it was built from this program) stay at the end.
    for (let l = out.length; l < programLines.length; l++) if (!seen.has(l + 1)) out.push(programLines[l]);
    return { program: out.join('\n'), map: [...map] };
  }
  const limit = Math.min(oldRows.length, newRows.length);
  const maxHead = Math.min(limit, hint?.head ?? limit);
  let head = 0;
  while (head < maxHead && oldRows[head] === newRows[head]) head++;
  const maxTail = Math.min(limit - head, hint?.tail ?? limit);
  let tail = 0;
  while (tail < maxTail && oldRows[oldRows.length - 1 - tail] === newRows[newRows.length - 1 - tail]) tail++;
  const middle = newRows.slice(head, newRows.length - tail);
  const headMap = map.slice(0, head);
  const tailMap = map.slice(oldRows.length - tail);
  const shown: number[] = [];
  for (let r = head; r < oldRows.length - tail; r++) {
    const e = map[r];
    if (e != null && e >= 1 && e <= programLines.length && !shown.includes(e)) shown.push(e);
  }
  if (shown.length === 0) {
    // Only filler rows changed: the new rows go after the last program line above them.
    let at = 0;
    for (let r = head - 1; r >= 0; r--) {
      const e = map[r];
      if (e != null) {
        at = Math.min(e, programLines.length);
        break;
      }
    }
    // As many blank rows as filler rows were edited stay fillers; every other
    // row (a line break's new row, a paste) becomes a program line, so what
    // is typed on it next is kept.
    let fillers = oldRows.length - tail - head;
    const rowMap = middle.map((row) => {
      if (row === '' && fillers > 0) {
        fillers--;
        return null;
      }
      return 0;
    });
    const inserted = middle.filter((_, i) => rowMap[i] === 0);
    const k = inserted.length;
    let next = at;
    const shift = (e: number | null) => (e !== null && e > at ? e + k : e);
    return {
      program: [...programLines.slice(0, at), ...inserted, ...programLines.slice(at)].join('\n'),
      map: [...headMap.map(shift), ...rowMap.map((e) => (e === null ? null : ++next)), ...tailMap.map(shift)],
    };
  }
  const lo = Math.min(...shown);
  const hi = Math.max(...shown);
  const kept: number[] = [];
  for (let l = lo; l <= hi; l++) if (!shown.includes(l)) kept.push(l);
  const delta = middle.length + kept.length - (hi - lo + 1);
  const renumber = (e: number | null): number | null => {
    if (e === null || e < lo) return e;
    if (e > hi) return e + delta;
    const k = kept.indexOf(e);
    return k >= 0 ? lo + middle.length + k : null;
  };
  return {
    program: [
      ...programLines.slice(0, lo - 1),
      ...middle,
      ...kept.map((l) => programLines[l - 1]),
      ...programLines.slice(hi),
    ].join('\n'),
    map: [...headMap.map(renumber), ...middle.map((_, i) => lo + i), ...tailMap.map(renumber)],
  };
}

/** Sync pairs of an older text keep only the pairs whose lines still exist. */
export function clampPairs(
  pairs: readonly [number, number][],
  lines1: number,
  lines2: number,
): [number, number][] {
  return pairs.filter(([a, b]) => a >= 1 && b >= 1 && a <= lines1 && b <= lines2);
}

export type DropTarget = 'k1' | 'k2';

/** The channel a drop at `x` goes to: K2 right of the workspace's middle in two-channel mode. */
export function dropSide(x: number, left: number, width: number, twoChannel: boolean): DropTarget {
  if (!twoChannel || !(width > 0)) return 'k1';
  return x >= left + width / 2 ? 'k2' : 'k1';
}

export const SETUP_SHEET_KEY = HANDOVER_KEY;

const handoverSender = new HandoverSender();

/**
 * Writes the setup sheet hand-over, without spaces, in place of the old
 * record; one too long for the storage is kept here for the sheet to fetch
 * (see HandoverSender). Answers whether the sheet can get it.
 */
export function writeSetupSheetInput(
  storage: StorageLike | null | undefined,
  input: unknown,
  sender: HandoverSender = handoverSender,
): boolean {
  // `input` is the record, or a function that writes its JSON text (the
  // core's, from the moves the pipeline holds).
  let text: string;
  try {
    text = typeof input === 'function' ? String((input as () => string)()) : JSON.stringify(input);
  } catch {
    // No record to hand over: an earlier program must not be shown as this one.
    try {
      storage?.removeItem(SETUP_SHEET_KEY);
    } catch {
      // nothing more to do
    }
    return false;
  }
  return sender.write(storage, text) !== 'failed';
}
