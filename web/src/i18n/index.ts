export { TRANSLATIONS, type TextKey } from './translations';
export { type ExtraTextKey } from './extra-texts';
export { LANG_CODES, DEFAULT_LANG, isLangCode, type LangCode } from './lang-code';
export { LanguageProvider, useLang, readStoredLang, LANG_STORAGE_KEY, type LangRecord } from './lang';
export { lookupText, countSuffix, countedKey, fillPlaceholders, type CountSuffix, type TextParams } from './texts';
export { sheetText, sheetLang } from './sheet-text';
