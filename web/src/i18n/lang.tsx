// The language provider of a window: Slovak for the first paint (so the
// document as served and the hydrated page agree), then the stored "lang"
// once the window is up. Windows read "lang" once and never listen for it.
import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useEffect, useMemo, useState } from 'preact/hooks';
import { DEFAULT_LANG, isLangCode, type LangCode } from './lang-code';
import { readStorage, writeStorage } from '../base/storage';
import type { ExtraTextKey } from './extra-texts';
import { lookupText } from './texts';
import type { TextKey } from './translations';

export const LANG_STORAGE_KEY = 'lang';

export interface LangRecord {
  lang: LangCode;
  setLang(code: LangCode): void;
  /** The text of a key of either table; every language holds every key. */
  t(key: TextKey | ExtraTextKey): string;
  /** The text of a key built at run time (a preset id, a move type), or nothing when no table holds it. */
  lookup(key: string): string | undefined;
}

function languageRecord(lang: LangCode, setLang: (code: LangCode) => void): LangRecord {
  return {
    lang,
    setLang,
    // The '' is never reached: both tables are checked to hold every key in every language.
    t: (key) => lookupText(lang, key) ?? '',
    lookup: (key) => lookupText(lang, key),
  };
}

const outsideProvider: LangRecord = languageRecord(DEFAULT_LANG, () => {});

const LangContext = createContext<LangRecord>(outsideProvider);

/** The stored language when it is one of the five codes; storage errors give nothing. */
export function readStoredLang(): LangCode | null {
  const stored = readStorage(LANG_STORAGE_KEY);
  return isLangCode(stored) ? stored : null;
}

export function LanguageProvider({ children }: { children?: ComponentChildren }) {
  const [lang, setLangState] = useState<LangCode>(DEFAULT_LANG);

  useEffect(() => {
    const stored = readStoredLang();
    if (stored) setLangState(stored);
  }, []);

  const setLang = useCallback((code: LangCode) => {
    if (!isLangCode(code)) return;
    setLangState(code);
    writeStorage(LANG_STORAGE_KEY, code);
  }, []);

  const value = useMemo(() => languageRecord(lang, setLang), [lang, setLang]);
  return <LangContext.Provider value={value}>{children}</LangContext.Provider>;
}

export function useLang(): LangRecord {
  return useContext(LangContext);
}
