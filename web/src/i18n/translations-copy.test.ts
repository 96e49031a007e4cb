// Czech, Polish and German are translated, not English left in place, and every
// counted noun has all its forms in every language.
import { describe, expect, it } from 'vitest';
import { TRANSLATIONS } from './translations';
import { LANG_CODES, type LangCode } from './lang-code';
import { TEXT_KEYS } from './key-list';

const TRANSLATED: readonly LangCode[] = ['cz', 'pl', 'de'];

// Texts that stay the same as the English one in every language: product and
// control names, units, G-code samples and file extensions.
const SAME_EVERYWHERE = new Set([
  'camMenuLabel',
  'beautifyUppercaseDesc',
  'beautifyWordSpacingDesc',
  'beautifyLeadingZeroDesc',
  'beautifyGMPad',
  'beautifyGMUnpad',
  'beautifyCommentSpaces',
  'beautifyCommentCompact',
  'snippetCodePlaceholder',
  'toolbarSync',
  'dialectFanuc',
  'dialectSiemens840d',
  'dialectFagor',
  'dialectOkuma',
  'dialectMitsubishi',
  'dialectHaas',
  'preset_doosan-puma-mx',
  'rapidFeedRateUnit',
  'normalShort',
  'dragDropHint1ch',
]);

// Words that one language spells like the English one.
const SAME_IN: Record<string, readonly string[]> = {
  cz: ['snippetExport', 'snippetImport', 'ssExportXls', 'exportDxf', 'isoCalcTolerance'],
  pl: ['snippetImport'],
  de: [
    'camGroovingRadial',
    'camGroovingAxial',
    'renumberStart',
    'dxfImportRadius',
    'snippetExport',
    'snippetImport',
    'snippetCodeLabel',
    'rptOriginal',
    'ssOriginal',
    'ssGroupStandard',
    'updateSection',
    'normal',
  ],
};

// Counted-noun families: the keys with the suffixes 1, 24 and 5 of one stem.
function countedStems(): string[] {
  const stems = new Set<string>();
  for (const key of TEXT_KEYS) {
    const m = /^(.+?)(1|24|5)$/.exec(key);
    if (m && TEXT_KEYS.includes(`${m[1]}24`)) stems.add(m[1]);
  }
  return [...stems].sort();
}

describe('translated texts', () => {
  it('keeps no English text in Czech, Polish or German outside the allow-list', () => {
    const copies: string[] = [];
    for (const lang of TRANSLATED) {
      const allowed = new Set(SAME_IN[lang]);
      for (const key of TEXT_KEYS) {
        if (SAME_EVERYWHERE.has(key) || allowed.has(key)) continue;
        if (TRANSLATIONS[lang][key] === TRANSLATIONS.en[key]) copies.push(`${lang}.${key}: ${JSON.stringify(TRANSLATIONS.en[key])}`);
      }
    }
    expect(copies).toEqual([]);
  });

  it('allow-lists only table keys whose text really equals the English one', () => {
    const listed = [...SAME_EVERYWHERE, ...Object.values(SAME_IN).flat()];
    expect(listed.filter((key) => !TEXT_KEYS.includes(key))).toEqual([]);
    // An allow-listed text that no longer equals the English one is stale.
    const stale = [...SAME_EVERYWHERE]
      .flatMap((key) => LANG_CODES.map((lang) => [lang, key] as const))
      .concat(Object.entries(SAME_IN).flatMap(([lang, keys]) => keys.map((key) => [lang as LangCode, key] as const)))
      .filter(([lang, key]) => TRANSLATIONS[lang][key] !== TRANSLATIONS.en[key])
      .map(([lang, key]) => `${lang}.${key}`);
    expect(stale).toEqual([]);
  });

  it('gives every counted family its three forms in every language', () => {
    const stems = countedStems();
    expect(stems).toEqual(['issues', 'regenLineUnit']);
    const faults: string[] = [];
    for (const stem of stems) {
      for (const lang of LANG_CODES) {
        const [one, few, many] = ['1', '24', '5'].map((suffix) => TRANSLATIONS[lang][stem + suffix]);
        if ([one, few, many].some((form) => typeof form !== 'string' || form.trim() === '')) {
          faults.push(`${lang}.${stem}: a form is missing`);
          continue;
        }
        // Singular and plural differ everywhere; the West Slavic languages
        // also tell 2–4 from 5 and more.
        if (one === few) faults.push(`${lang}.${stem}: form 1 repeats form 24`);
        if (lang !== 'en' && lang !== 'de' && few === many) faults.push(`${lang}.${stem}: form 24 repeats form 5`);
      }
    }
    expect(faults).toEqual([]);
  });
});
