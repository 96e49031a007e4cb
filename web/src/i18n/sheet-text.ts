// The setup sheet's own lookup: it reads the stored language each time it is
// drawn anew and falls back to English, then to the key itself.
import { EXTRA_TEXTS } from './extra-texts';
import { TRANSLATIONS } from './translations';
import { DEFAULT_LANG, type LangCode } from './lang-code';
import { readStoredLang } from './lang';

/** The setup sheet's language: the stored "lang" when valid, else Slovak. */
export function sheetLang(): LangCode {
  return readStoredLang() ?? DEFAULT_LANG;
}

export function sheetText(key: string, lang: LangCode = sheetLang()): string {
  const extra = Object.prototype.hasOwnProperty.call(EXTRA_TEXTS, key) ? EXTRA_TEXTS[key] : undefined;
  return TRANSLATIONS[lang][key] ?? TRANSLATIONS.en[key] ?? extra?.[lang] ?? extra?.en ?? key;
}
