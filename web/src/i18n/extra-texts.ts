// Interface texts that the main table lacks, in all five languages.
import { DEFAULT_LANG, type LangCode } from './lang-code';

export const EXTRA_TEXTS: Record<string, Record<LangCode, string>> = {
  dxfBinaryNotSupported: {
    sk: 'Binárne DXF nie je podporované: uložte výkres ako ASCII DXF.',
    cz: 'Binární DXF není podporováno: uložte výkres jako ASCII DXF.',
    en: 'Binary DXF is not supported: save the drawing as ASCII DXF.',
    pl: 'Binarny DXF nie jest obsługiwany: zapisz rysunek jako ASCII DXF.',
    de: 'Binäres DXF wird nicht unterstützt: Speichern Sie die Zeichnung als ASCII-DXF.',
  },
};

/** The text of `key` in `lang` (else in the default language). */
export function extraText(lang: LangCode, key: string): string {
  const texts = EXTRA_TEXTS[key];
  return texts ? texts[lang] ?? texts[DEFAULT_LANG] : '';
}
