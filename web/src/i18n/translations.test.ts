// The translation table holds exactly the known keys in all five languages,
// with the placeholders each key takes and the texts fixed word for word.
import { describe, expect, it } from 'vitest';
import { TRANSLATIONS } from './translations';
import { LANG_CODES } from './lang-code';
import { TEXT_KEYS } from './key-list';
import { QUOTED_TEXTS } from './quoted-texts';

// Placeholder -> keys that carry it (the same in every language).
const PLACEHOLDERS: Record<string, string[]> = {
  version: ['updateTitle'],
  n: ['lint_C7P', 'lint_C7Q', 'lint_M5d', 'lint_M8', 'regenConfirmMsg', 'replacedCount'],
  k1: ['replacedCount'],
  k2: ['replacedCount'],
  tool: ['check_SI_STOPRE', 'check_SS_TNAMED', 'lint_C1', 'lint_M1', 'lint_M2', 'lint_S6'],
  comp: ['lint_C1', 'lint_C5', 'lint_S1'],
  g: ['lint_C5', 'lint_C6', 'lint_I8G'],
  feed: ['lint_I2'],
  max: ['lint_I2', 'lint_I3', 'lint_I7'],
  rpm: ['lint_I3'],
  sec: ['lint_I7'],
  m: ['lint_I8M', 'lint_S8'],
  x: ['dxfOverlayZeroLabel', 'lint_I9'],
  y: ['dxfOverlayZeroLabel'],
  prev: ['lint_M1', 'lint_M10'],
  cur: ['lint_M10'],
  coolant: ['lint_M13', 'lint_M2'],
  base: ['lint_M3'],
  offsets: ['lint_M3'],
  c1: ['lint_M4'],
  c2: ['lint_M4'],
  oNum: ['lint_M6'],
  d_line: ['lint_M8d', 'lint_M9d'],
  z: ['lint_M12'],
  limit: ['dxfFileTooLarge', 'lint_M12'],
  code: ['lint_S4K1', 'lint_S4K2'],
  marker: ['check_SC_C2'],
  num: ['check_SS_ONUM'],
  speed: ['check_SS_G50S'],
  tcall: ['check_SS_TCALL'],
  val: ['check_SI_LIMS'],
  args: ['check_SI_GROUP_BEGIN'],
  unit: ['regenConfirmMsg'],
  size: ['dxfFileTooLarge'],
  ch: ['dxfOverlayEmptyState', 'dxfOverlayRemoveConfirm'],
  imported: ['snippetImported'],
  skipped: ['snippetImported', 'snippetSkipped'],
  name: ['camPresetOverwriteConfirm', 'snippetDeleteConfirm'],
};

// The snippet editor's example code, where "{{name}}" is literal text.
const LITERAL_EXAMPLE = 'snippetCodePlaceholder';

function expectedPlaceholders(key: string): string[] {
  return Object.keys(PLACEHOLDERS)
    .filter((name) => PLACEHOLDERS[name].includes(key))
    .sort();
}

function placeholdersOf(text: string): string[] {
  return [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]);
}

describe('translation table', () => {
  it('has 640 distinct keys and exactly those in every language', () => {
    expect(TEXT_KEYS.length).toBe(640);
    expect(new Set(TEXT_KEYS).size).toBe(640);
    for (const lang of LANG_CODES) {
      expect({ lang, keys: Object.keys(TRANSLATIONS[lang]).sort() }).toEqual({ lang, keys: [...TEXT_KEYS].sort() });
    }
  });

  it('holds a non-empty single-line text for every key', () => {
    const faults: string[] = [];
    for (const lang of LANG_CODES) {
      for (const key of TEXT_KEYS) {
        const text = TRANSLATIONS[lang][key];
        if (typeof text !== 'string' || text.trim() === '') faults.push(`${lang}.${key}: empty`);
        else if (key !== LITERAL_EXAMPLE && (/[\r\n]/.test(text) || text.includes('{{') || text.includes('}}')))
          faults.push(`${lang}.${key}: line break or double brace`);
      }
      expect(TRANSLATIONS[lang][LITERAL_EXAMPLE]).toMatch(/\{\{\w+\}\}[^]*\n/);
    }
    expect(faults).toEqual([]);
  });

  it('gives each key its placeholders, each once, in every language', () => {
    const faults: string[] = [];
    for (const key of TEXT_KEYS) {
      if (key === LITERAL_EXAMPLE) continue;
      const expected = expectedPlaceholders(key);
      for (const lang of LANG_CODES) {
        const found = placeholdersOf(TRANSLATIONS[lang][key]);
        if (found.length !== new Set(found).size) faults.push(`${lang}.${key}: placeholder repeated`);
        const got = [...new Set(found)].sort();
        if (got.join() !== expected.join()) faults.push(`${lang}.${key}: {${got}} instead of {${expected}}`);
      }
    }
    expect(faults).toEqual([]);
  });

  it('keeps every fixed text word for word', () => {
    const faults = QUOTED_TEXTS.filter(([lang, key, text]) => TRANSLATIONS[lang][key] !== text).map(
      ([lang, key, text]) => `${lang}.${key}: ${JSON.stringify(TRANSLATIONS[lang][key])} instead of ${JSON.stringify(text)}`,
    );
    expect(faults).toEqual([]);
    expect(QUOTED_TEXTS.length).toBeGreaterThan(250);
  });

  it('starts the setup-sheet row button with "+ " in every language', () => {
    for (const lang of LANG_CODES) expect(TRANSLATIONS[lang].ssAddToolRow.startsWith('+ ')).toBe(true);
  });
});
