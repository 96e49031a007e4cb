// Interface texts that the translation table lacks, keyed like it, in all
// five languages. Looked up with extraText (Slovak as the fallback).
import { DEFAULT_LANG, type LangCode } from './lang-code';

export const EXTRA_TEXTS: Readonly<Record<string, Readonly<Record<LangCode, string>>>> = {
  // Renumber's delete keeps N words that a G70-G73 P/Q, M97/M99 P or GOTO names.
  stripKeptReferenced: {
    sk: 'Čísla N, na ktoré odkazuje program (P/Q, M99 P, GOTO), zostali: {count}',
    cz: 'Čísla N, na která odkazuje program (P/Q, M99 P, GOTO), zůstala: {count}',
    en: 'N numbers the program refers to (P/Q, M99 P, GOTO) were kept: {count}',
    pl: 'Numery N, do których odwołuje się program (P/Q, M99 P, GOTO), zostały zachowane: {count}',
    de: 'N-Nummern, auf die das Programm verweist (P/Q, M99 P, GOTO), blieben erhalten: {count}',
  },
};

export function extraText(lang: LangCode, key: string): string | undefined {
  const entry = EXTRA_TEXTS[key];
  return entry ? (entry[lang] ?? entry[DEFAULT_LANG]) : undefined;
}
