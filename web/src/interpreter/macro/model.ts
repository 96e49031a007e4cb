// The macro variables panel's rules: which numbers it lists, where a value
// comes from (the program, a comment, a loaded subprogram file), the texts
// being edited and the user values Apply hands to the workspace.
import { macroValueOf, type MacroExtract, type MacroScope, type MacroValue } from '../../core/macro';

export type MacroChannel = 'k1' | 'k2';

export interface LoadedMacroFile {
  result: MacroExtract;
  fileName: string;
}

export interface MacroFiles {
  k1: LoadedMacroFile | null;
  k2: LoadedMacroFile | null;
}

/** Variable number -> the text in its field. */
export type EditTexts = ReadonlyMap<number, string>;

export type SourceLabel = 'fromSubprogram' | 'fromCode' | 'fromComment';

const ascending = (set: Iterable<number>) => [...new Set(set)].sort((a, b) => a - b);

/** Every variable number of both programs and both files, ascending. */
export function allNumbers(extractK1: MacroExtract, extractK2: MacroExtract, files: MacroFiles): number[] {
  return ascending([
    ...extractK1.varNumbers,
    ...extractK2.varNumbers,
    ...(files.k1?.result.varNumbers ?? []),
    ...(files.k2?.result.varNumbers ?? []),
  ]);
}

/**
 * The file a channel merges: its own in independent scope with two
 * channels, else the K1 file, or the K2 file when no K1 file is loaded.
 */
export function fileFor(channel: MacroChannel, scope: MacroScope, is2ch: boolean, files: MacroFiles): LoadedMacroFile | null {
  if (scope === 'independent' && is2ch) return files[channel];
  return files.k1 ?? files.k2;
}

/** The program's extract with a file's assignments for the numbers the program leaves open. */
export function mergedExtract(extract: MacroExtract, file: LoadedMacroFile | null): MacroExtract {
  if (!file) return extract;
  const under = (own: ReadonlyMap<number, number>, theirs: ReadonlyMap<number, number>) => {
    const out = new Map(own);
    for (const [n, v] of theirs) if (!out.has(n)) out.set(n, v);
    return out;
  };
  return {
    varNumbers: new Set([...extract.varNumbers, ...file.result.varNumbers]),
    assignments: under(extract.assignments, file.result.assignments),
    commentedAssignments: under(extract.commentedAssignments, file.result.commentedAssignments),
  };
}

export interface MacroSources {
  extractK1: MacroExtract;
  extractK2: MacroExtract;
  merged: Record<MacroChannel, MacroExtract>;
  files: MacroFiles;
}

export function macroSources(
  extractK1: MacroExtract,
  extractK2: MacroExtract,
  files: MacroFiles,
  scope: MacroScope,
  is2ch: boolean,
): MacroSources {
  return {
    extractK1,
    extractK2,
    files,
    merged: {
      k1: mergedExtract(extractK1, fileFor('k1', scope, is2ch, files)),
      k2: mergedExtract(extractK2, fileFor('k2', scope, is2ch, files)),
    },
  };
}

// Exported for its tests, which check it alone; in the page only `buildEditTexts` and `sourceLabel` call it.
/** A number's value for a channel: from the channel's merged extract, else from the other channel's. */
export function valueFor(n: number, channel: MacroChannel, s: MacroSources): MacroValue | null {
  const other: MacroChannel = channel === 'k1' ? 'k2' : 'k1';
  return macroValueOf(n, s.merged[channel]) ?? macroValueOf(n, s.merged[other]);
}

/** The label beside a row: where the value shown for the channel comes from. */
export function sourceLabel(n: number, channel: MacroChannel, s: MacroSources): SourceLabel | null {
  const value = valueFor(n, channel, s);
  if (!value) return null;
  const inPrograms = macroValueOf(n, s.extractK1) ?? macroValueOf(n, s.extractK2);
  const ownFile = s.files[channel];
  if (!inPrograms && ownFile && macroValueOf(n, ownFile.result)) return 'fromSubprogram';
  return value.source === 'active' ? 'fromCode' : 'fromComment';
}

/** A channel's field texts: the applied value, else the value found for the channel, else "". */
export function buildEditTexts(
  numbers: readonly number[],
  channel: MacroChannel,
  applied: ReadonlyMap<number, number>,
  s: MacroSources,
): Map<number, string> {
  const out = new Map<number, string>();
  for (const n of numbers) {
    const own = applied.get(n);
    if (own !== undefined) out.set(n, String(own));
    else out.set(n, String(valueFor(n, channel, s)?.value ?? ''));
  }
  return out;
}

// Exported for its tests, which check it alone; in the page only `readTexts` calls it.
/**
 * The leading decimal number of a field ("12mm" is 12); null when there is
 * none. A comma right after the leading digits is the decimal separator, as
 * four of the five interface languages write it ("0,5" is 0.5, not 0).
 */
export function readFieldNumber(text: string): number | null {
  const v = Number.parseFloat(text.replace(/^(\s*[+-]?\d*),(?=\d)/, '$1.'));
  // A value the interpreter cannot write back into the program is no value.
  return Number.isFinite(v) ? v : null;
}

function readTexts(texts: EditTexts): Map<number, number> {
  const out = new Map<number, number>();
  for (const [n, text] of texts) {
    const v = readFieldNumber(text);
    if (v !== null) out.set(n, v);
  }
  return out;
}

/** What Apply hands over: K1's fields, and K2's own only in independent scope. */
export function appliedValues(
  k1: EditTexts,
  k2: EditTexts,
  scope: MacroScope,
): { k1: Map<number, number>; k2: Map<number, number> } {
  const v1 = readTexts(k1);
  return { k1: v1, k2: scope === 'independent' ? readTexts(k2) : new Map(v1) };
}

/** Add: the number set to the value in both channels' fields; null when the number is not one. */
export function addVariable(
  numberText: string,
  valueText: string,
  k1: EditTexts,
  k2: EditTexts,
): { k1: Map<number, string>; k2: Map<number, string> } | null {
  const n = Number.parseInt(numberText, 10);
  if (!Number.isFinite(n) || n < 0) return null;
  return { k1: new Map(k1).set(n, valueText), k2: new Map(k2).set(n, valueText) };
}

/** The rows of the shown channel, ascending. */
export function shownNumbers(
  channel: MacroChannel,
  scope: MacroScope,
  all: readonly number[],
  texts: EditTexts,
  s: MacroSources,
): number[] {
  const base = scope === 'global' ? all : [...s.merged[channel].varNumbers];
  return ascending([...base, ...texts.keys()]);
}

/** The channel whose rows are shown: K2 only on its tab in independent scope with two channels. */
export const shownChannel = (tab: MacroChannel, scope: MacroScope, is2ch: boolean): MacroChannel =>
  tab === 'k2' && scope === 'independent' && is2ch ? 'k2' : 'k1';

/** Every R number of either channel, ascending. */
export function rParameterNumbers(k1: Record<number, number> | null, k2: Record<number, number> | null): number[] {
  return ascending([...Object.keys(k1 ?? {}), ...Object.keys(k2 ?? {})].map(Number));
}
