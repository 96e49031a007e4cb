// Lookups in the translation table, the counted-noun rule and placeholder filling.
import { TRANSLATIONS } from './translations';
import { lookupExtraText } from './extra-texts';
import { DEFAULT_LANG, type LangCode } from './lang-code';

/**
 * The one lookup chain of both lookups: the text of `key` in `lang`, else in
 * `fallback`, first in the main table and then in the extra table; nothing when
 * neither holds the key. Windows fall back to Slovak, the setup sheet to English.
 */
export function findText(lang: LangCode, key: string, fallback: LangCode): string | undefined {
  return TRANSLATIONS[lang][key] ?? TRANSLATIONS[fallback][key] ?? lookupExtraText(lang, key, fallback);
}

/** The text of `key` in `lang`, else the Slovak text, else the extra table's text, else nothing. */
export function lookupText(lang: LangCode, key: string): string | undefined {
  return findText(lang, key, DEFAULT_LANG);
}

export type CountSuffix = '1' | '24' | '5';

/** Suffix of the counted-noun key for `count`: 1 for one, 24 below five (zero too), else 5. */
export function countSuffix(count: number): CountSuffix {
  if (count === 1) return '1';
  if (count < 5) return '24';
  return '5';
}

/** The key of the counted form, e.g. countedKey("issues", 3) is "issues24". */
export function countedKey<Base extends string>(base: Base, count: number): `${Base}${CountSuffix}` {
  return `${base}${countSuffix(count)}`;
}

export type TextParams = Readonly<Record<string, string | number | null | undefined>>;

/**
 * Replaces every "{name}" whose parameter has a value by the value's text
 * (numbers in their plain decimal form); any other "{name}" stays as written.
 */
export function fillPlaceholders(template: string | undefined, params: TextParams = {}): string {
  if (!template) return '';
  return template.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) => {
    const value = Object.prototype.hasOwnProperty.call(params, name) ? params[name] : undefined;
    return value === undefined || value === null ? whole : String(value);
  });
}
