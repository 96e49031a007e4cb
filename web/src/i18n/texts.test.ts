// Counted nouns, fallbacks of the window lookup and of the setup sheet, and
// placeholder filling.
import { afterEach, describe, expect, it } from 'vitest';
import { TRANSLATIONS } from './translations';
import { LANG_CODES } from './lang-code';
import { countSuffix, countedKey, fillPlaceholders, lookupText } from './texts';
import { sheetLang, sheetText } from './sheet-text';

type Table = Record<string, Record<string, string>>;
const table = TRANSLATIONS as unknown as Table;

function withoutKey(lang: string, key: string, run: () => void) {
  const saved = table[lang][key];
  delete table[lang][key];
  try {
    run();
  } finally {
    table[lang][key] = saved;
  }
}

function stubStorage(getItem: (key: string) => string | null) {
  Object.defineProperty(globalThis, 'localStorage', {
    configurable: true,
    value: { getItem, setItem: () => {} },
  });
}

afterEach(() => {
  delete (globalThis as { localStorage?: unknown }).localStorage;
});

describe('counted nouns', () => {
  it.each([
    [0, '24'],
    [1, '1'],
    [2, '24'],
    [4, '24'],
    [5, '5'],
    [22, '5'],
  ])('count %i takes suffix %s', (count, suffix) => {
    expect(countSuffix(count)).toBe(suffix);
  });

  it('builds the key of the form', () => {
    expect(lookupText('sk', countedKey('issues', 3))).toBe('problémy');
    expect(lookupText('sk', countedKey('regenLineUnit', 7))).toBe('predtým vygenerovaných riadkov');
  });
});

describe('window lookup', () => {
  it('names the channels CH1/CH2 in English and K1/K2 elsewhere', () => {
    for (const lang of LANG_CODES) {
      expect(lookupText(lang, 'k1Name')).toBe(lang === 'en' ? 'CH1' : 'K1');
      expect(lookupText(lang, 'k2Name')).toBe(lang === 'en' ? 'CH2' : 'K2');
    }
  });

  it('falls back to Slovak, then to nothing', () => {
    withoutKey('de', 'loopEnd', () => expect(lookupText('de', 'loopEnd')).toBe('Koniec'));
    expect(lookupText('en', 'preset_my-own-lathe')).toBeUndefined();
  });
});

describe('setup sheet lookup', () => {
  it('falls back to English, then to the key itself', () => {
    withoutKey('pl', 'ssNoTools', () => expect(sheetText('ssNoTools', 'pl')).toBe('No tools found in the program.'));
    expect(sheetText('preset_my-own-lathe', 'sk')).toBe('preset_my-own-lathe');
  });

  it('reads the stored language, keeping Slovak for unknown codes and storage errors', () => {
    stubStorage((key) => (key === 'lang' ? 'en' : null));
    expect(sheetLang()).toBe('en');
    expect(sheetText('loopStart')).toBe('Start');
    stubStorage(() => 'fr');
    expect(sheetLang()).toBe('sk');
    stubStorage(() => {
      throw new Error('storage disabled');
    });
    expect(sheetText('loopStart')).toBe('Začiatok');
  });
});

describe('placeholder filling', () => {
  it('fills the given names and leaves the others as written', () => {
    expect(fillPlaceholders(lookupText('en', 'replacedCount'), { n: 5, k1: 2, k2: 3 })).toBe('Replaced: 5 (K1: 2, K2: 3)');
    expect(fillPlaceholders('Zero: DXF ({x}, {y})', { x: 1.5 })).toBe('Zero: DXF (1.5, {y})');
    expect(fillPlaceholders('{n} of {n}', { n: 0 })).toBe('0 of 0');
    expect(fillPlaceholders(undefined, { n: 1 })).toBe('');
  });
});
