// The setup sheet's own lookup: it reads the stored language each time it is
// drawn anew and falls back to English, then to the key itself.
import { DEFAULT_LANG, type LangCode } from './lang-code';
import { readStoredLang } from './lang';
import { findText } from './texts';

/** The setup sheet's language: the stored "lang" when valid, else Slovak. */
export function sheetLang(): LangCode {
  return readStoredLang() ?? DEFAULT_LANG;
}

export function sheetText(key: string, lang: LangCode = sheetLang()): string {
  return findText(lang, key, 'en') ?? key;
}
