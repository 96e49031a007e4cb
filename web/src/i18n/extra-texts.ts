// Texts the translation table lacks, keyed like it, in all five languages.
import type { LangCode } from './lang-code';

export const EXTRA_TEXTS: Readonly<Record<string, Readonly<Record<LangCode, string>>>> = {
  snippetStoreFailed: {
    sk: 'Úryvok sa nepodarilo uložiť (úložisko je plné alebo nedostupné).',
    cz: 'Úryvek se nepodařilo uložit (úložiště je plné nebo nedostupné).',
    en: 'Could not store the snippet (storage full or unavailable).',
    pl: 'Nie udało się zapisać fragmentu (pamięć pełna lub niedostępna).',
    de: 'Das Snippet konnte nicht gespeichert werden (Speicher voll oder nicht verfügbar).',
  },
};

export function extraText(lang: LangCode, key: string): string {
  return EXTRA_TEXTS[key]?.[lang] ?? EXTRA_TEXTS[key]?.sk ?? key;
}
