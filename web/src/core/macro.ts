// Macro variables from the core: extraction, conditional assignments, the
// channel value maps and substitution.
import { callCore } from './runtime';

/** Variable number -> value. */
export type MacroValueMap = Map<number, number>;

export interface MacroExtract {
  /** In order of first sight. */
  varNumbers: Set<number>;
  assignments: MacroValueMap;
  commentedAssignments: MacroValueMap;
}

export type MacroScope = 'global' | 'independent';

export interface MacroValue {
  value: number;
  source: 'active' | 'commented';
}

type MapJson = Record<string, number>;
interface ExtractJson {
  varNumbers: number[];
  assignments: MapJson;
  commentedAssignments: MapJson;
}

export const mapToJson = (m: ReadonlyMap<number, number>): MapJson => {
  const o: MapJson = {};
  for (const [k, v] of m) o[String(k)] = v;
  return o;
};

export const mapFromJson = (o: MapJson): MacroValueMap => {
  const m: MacroValueMap = new Map();
  for (const [k, v] of Object.entries(o)) m.set(Number(k), v);
  return m;
};

export const extractFromJson = (j: ExtractJson): MacroExtract => ({
  varNumbers: new Set(j.varNumbers),
  assignments: mapFromJson(j.assignments),
  commentedAssignments: mapFromJson(j.commentedAssignments),
});

const extractToJson = (e: MacroExtract): ExtractJson => ({
  varNumbers: [...e.varNumbers],
  assignments: mapToJson(e.assignments),
  commentedAssignments: mapToJson(e.commentedAssignments),
});

export function extractMacroVars(text: string): MacroExtract {
  return extractFromJson(callCore<ExtractJson>('extractMacroVars', [text]));
}

export function macroValueOf(n: number, extract: MacroExtract): MacroValue | null {
  return callCore<MacroValue | null>('macroValueOf', [n, extractToJson(extract)]);
}

export function applyMacroConditionals(text: string, values: ReadonlyMap<number, number>): MacroValueMap {
  return mapFromJson(callCore<MapJson>('applyMacroConditionals', [text, mapToJson(values)]));
}

// Interface of the core's macro module (only the tests call it so far).
export function substituteMacroVars(text: string, values: ReadonlyMap<number, number>): string {
  if (values.size === 0) return text;
  return callCore<string>('substituteMacroVars', [text, mapToJson(values)]);
}

/** The value maps the K1 and K2 texts are substituted with. */
export function channelMacroMaps(
  textK1: string,
  textK2: string,
  scope: MacroScope,
  userK1: ReadonlyMap<number, number>,
  userK2: ReadonlyMap<number, number>,
): { k1: MacroValueMap; k2: MacroValueMap } {
  const r = callCore<{ k1: MapJson; k2: MapJson }>('channelMacroMaps', [
    textK1,
    textK2,
    scope,
    mapToJson(userK1),
    mapToJson(userK2),
  ]);
  return { k1: mapFromJson(r.k1), k2: mapFromJson(r.k2) };
}
