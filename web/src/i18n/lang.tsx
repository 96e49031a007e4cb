// The language provider of a window: Slovak for the first paint (so the
// document as served and the hydrated page agree), then the stored "lang"
// once the window is up. Windows read "lang" once and never listen for it.
import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useEffect, useMemo, useState } from 'preact/hooks';
import { DEFAULT_LANG, isLangCode, type LangCode } from './lang-code';
import { readStorage, writeStorage } from './storage';
import { lookupText } from './texts';

export const LANG_STORAGE_KEY = 'lang';

export interface LangRecord {
  lang: LangCode;
  setLang(code: LangCode): void;
  t(key: string): string | undefined;
}

const outsideProvider: LangRecord = {
  lang: DEFAULT_LANG,
  setLang: () => {},
  t: (key) => lookupText(DEFAULT_LANG, key),
};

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

  const value = useMemo<LangRecord>(() => ({ lang, setLang, t: (key) => lookupText(lang, key) }), [lang, setLang]);
  return <LangContext.Provider value={value}>{children}</LangContext.Provider>;
}

export function useLang(): LangRecord {
  return useContext(LangContext);
}
