// The five interface languages. "cz" (not "cs") is the code stored under "lang".
export type LangCode = 'sk' | 'cz' | 'en' | 'pl' | 'de';

export const LANG_CODES: readonly LangCode[] = ['sk', 'cz', 'en', 'pl', 'de'];

/** The start-up language and the fallback of every lookup. */
export const DEFAULT_LANG: LangCode = 'sk';

export function isLangCode(value: unknown): value is LangCode {
  return typeof value === 'string' && (LANG_CODES as readonly string[]).includes(value);
}
