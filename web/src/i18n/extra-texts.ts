// Texts of the editor's own safeguards that the main translation table does
// not hold (refused files, unsaved work, storage failures).
// Kept apart so the main table stays exactly the shipped one; lookups fall
// through to here after it, with the same fallback language.
import { DEFAULT_LANG, type LangCode } from './lang-code';

type ExtraTable = Readonly<Record<string, Readonly<Record<LangCode, string>>>>;

export const EXTRA_TEXTS = {
  handoverFailed: {
    sk: 'Údaje pre list nastavenia sa nepodarilo uložiť (úložisko je plné)',
    cz: 'Údaje pro seřizovací list se nepodařilo uložit (úložiště je plné)',
    en: 'The setup sheet data could not be stored (storage is full)',
    pl: 'Nie udało się zapisać danych karty ustawień (pamięć jest pełna)',
    de: 'Die Daten für das Einrichteblatt konnten nicht gespeichert werden (Speicher voll)',
  },
  fileNotText: {
    sk: 'Súbor {name} nie je textový program (obsahuje bajty NUL alebo neplatné UTF-8); nič sa nenačítalo.',
    cz: 'Soubor {name} není textový program (obsahuje bajty NUL nebo neplatné UTF-8); nic se nenačetlo.',
    en: 'The file {name} is not a program text (it holds NUL bytes or invalid UTF-8); nothing was loaded.',
    pl: 'Plik {name} nie jest tekstem programu (zawiera bajty NUL lub niepoprawny UTF-8); nic nie wczytano.',
    de: 'Die Datei {name} ist kein Programmtext (sie enthält NUL-Bytes oder ungültiges UTF-8); nichts wurde geladen.',
  },
  fileReadFailed: {
    sk: 'Súbor {name} sa nepodarilo načítať: {error}',
    cz: 'Soubor {name} se nepodařilo načíst: {error}',
    en: 'The file {name} could not be read: {error}',
    pl: 'Nie udało się wczytać pliku {name}: {error}',
    de: 'Die Datei {name} konnte nicht gelesen werden: {error}',
  },
  unsavedTitle: {
    sk: 'Neuložené zmeny',
    cz: 'Neuložené změny',
    en: 'Unsaved changes',
    pl: 'Niezapisane zmiany',
    de: 'Nicht gespeicherte Änderungen',
  },
  unsavedMessage: {
    sk: 'Program {channels} má neuložené zmeny. Uložiť ich pred zatvorením?',
    cz: 'Program {channels} má neuložené změny. Uložit je před zavřením?',
    en: 'The program {channels} has unsaved changes. Save them before closing?',
    pl: 'Program {channels} ma niezapisane zmiany. Zapisać je przed zamknięciem?',
    de: 'Das Programm {channels} hat nicht gespeicherte Änderungen. Vor dem Schließen speichern?',
  },
  unsavedSave: { sk: 'Uložiť', cz: 'Uložit', en: 'Save', pl: 'Zapisz', de: 'Speichern' },
  unsavedDiscard: { sk: 'Zahodiť', cz: 'Zahodit', en: 'Discard', pl: 'Odrzuć', de: 'Verwerfen' },
  unsavedCancel: { sk: 'Zrušiť', cz: 'Zrušit', en: 'Cancel', pl: 'Anuluj', de: 'Abbrechen' },
  snippetStoreFailed: {
    sk: 'Úryvok sa nepodarilo uložiť (úložisko je plné alebo nedostupné).',
    cz: 'Úryvek se nepodařilo uložit (úložiště je plné nebo nedostupné).',
    en: 'Could not store the snippet (storage full or unavailable).',
    pl: 'Nie udało się zapisać fragmentu (pamięć pełna lub niedostępna).',
    de: 'Das Snippet konnte nicht gespeichert werden (Speicher voll oder nicht verfügbar).',
  },
  dxfBinaryNotSupported: {
    sk: 'Binárne DXF nie je podporované: uložte výkres ako ASCII DXF.',
    cz: 'Binární DXF není podporováno: uložte výkres jako ASCII DXF.',
    en: 'Binary DXF is not supported: save the drawing as ASCII DXF.',
    pl: 'Binarny DXF nie jest obsługiwany: zapisz rysunek jako ASCII DXF.',
    de: 'Binäres DXF wird nicht unterstützt: Speichern Sie die Zeichnung als ASCII-DXF.',
  },
  // Renumber's delete keeps N words that a G70-G73 P/Q, M97/M99 P or GOTO names.
  stripKeptReferenced: {
    sk: 'Čísla N, na ktoré odkazuje program (P/Q, M99 P, GOTO), zostali: {count}',
    cz: 'Čísla N, na která odkazuje program (P/Q, M99 P, GOTO), zůstala: {count}',
    en: 'N numbers the program refers to (P/Q, M99 P, GOTO) were kept: {count}',
    pl: 'Numery N, do których odwołuje się program (P/Q, M99 P, GOTO), zostały zachowane: {count}',
    de: 'N-Nummern, auf die das Programm verweist (P/Q, M99 P, GOTO), blieben erhalten: {count}',
  },
  handoverTooLarge: {
    sk: 'Programy sú príliš veľké na odovzdanie do tohto okna cez úložisko.',
    cz: 'Programy jsou příliš velké na předání do tohoto okna přes úložiště.',
    en: 'The programs are too large to be handed over to this window through storage.',
    pl: 'Programy są zbyt duże, aby przekazać je do tego okna przez pamięć.',
    de: 'Die Programme sind zu groß, um über den Speicher an dieses Fenster übergeben zu werden.',
  },
  handoverNoReply: {
    sk: 'Hlavné okno neposlalo programy. Otvorte list nastavenia znova z hlavného okna.',
    cz: 'Hlavní okno neposlalo programy. Otevřete seřizovací list znovu z hlavního okna.',
    en: 'The main window did not send the programs. Open the setup sheet again from the main window.',
    pl: 'Okno główne nie wysłało programów. Otwórz kartę ustawień ponownie z okna głównego.',
    de: 'Das Hauptfenster hat die Programme nicht gesendet. Öffnen Sie das Einrichteblatt erneut aus dem Hauptfenster.',
  },
  removeSpacesRefused: {
    sk: 'Medzery sa neodstránili: bez nich by sa program od riadku {line} pohyboval inak.',
    cz: 'Mezery nebyly odstraněny: bez nich by se program od řádku {line} pohyboval jinak.',
    en: 'Spaces were not removed: without them the program would move differently from line {line} on.',
    pl: 'Spacje nie zostały usunięte: bez nich program od wiersza {line} poruszałby się inaczej.',
    de: 'Leerzeichen wurden nicht entfernt: ohne sie würde sich das Programm ab Zeile {line} anders bewegen.',
  },
  snippetSkippedIncomplete: {
    sk: ', preskočené neúplné (bez id, názvu alebo kódu): {count}',
    cz: ', přeskočené neúplné (bez id, názvu nebo kódu): {count}',
    en: ', skipped {count} incomplete (no id, name or code)',
    pl: ', pominięte niekompletne (bez id, nazwy lub kodu): {count}',
    de: ', {count} unvollständige übersprungen (ohne ID, Name oder Code)',
  },
  snippetSkippedTrigger: {
    sk: ', preskočené s už použitým spúšťačom: {count}',
    cz: ', přeskočené s již použitým spouštěčem: {count}',
    en: ', skipped {count} whose trigger is already used',
    pl: ', pominięte z już używanym wyzwalaczem: {count}',
    de: ', {count} mit bereits vergebenem Auslöser übersprungen',
  },
  camPickNotJoined: {
    sk: 'Tento prvok nenadväzuje na žiadny koniec kontúry. Kliknite na prvok pri jej začiatku alebo konci.',
    cz: 'Tento prvek nenavazuje na žádný konec kontury. Klikněte na prvek u jejího začátku nebo konce.',
    en: 'This element does not join either end of the contour. Click an element at its start or end.',
    pl: 'Ten element nie łączy się z żadnym końcem konturu. Kliknij element przy jego początku lub końcu.',
    de: 'Dieses Element schließt an keines der Konturenden an. Klicken Sie ein Element an ihrem Anfang oder Ende.',
  },
  // The limits window: a size in range but a class the ISO 286 tables leave out there.
  isoCalcClassUndefined: {
    sk: 'ISO 286 nedefinuje túto tolerančnú triedu pre tento menovitý rozmer.',
    cz: 'ISO 286 nedefinuje tuto toleranční třídu pro tento jmenovitý rozměr.',
    en: 'ISO 286 does not define this tolerance class for this nominal size.',
    pl: 'ISO 286 nie definiuje tej klasy tolerancji dla tego wymiaru nominalnego.',
    de: 'ISO 286 definiert diese Toleranzklasse für dieses Nennmaß nicht.',
  },
  measureDxRadius: {
    sk: 'ΔX (polomer)',
    cz: 'ΔX (poloměr)',
    en: 'ΔX (radius)',
    pl: 'ΔX (promień)',
    de: 'ΔX (Radius)',
  },
  viewPaintFailed: {
    sk: 'Zobrazenie sa nepodarilo vykresliť: {error}',
    cz: 'Zobrazení se nepodařilo vykreslit: {error}',
    en: 'The view could not be drawn: {error}',
    pl: 'Nie udało się narysować widoku: {error}',
    de: 'Die Ansicht konnte nicht gezeichnet werden: {error}',
  },
  panelFailed: {
    sk: 'Toto okno sa nepodarilo zobraziť: {error}',
    cz: 'Toto okno se nepodařilo zobrazit: {error}',
    en: 'This window could not be shown: {error}',
    pl: 'Nie udało się wyświetlić tego okna: {error}',
    de: 'Dieses Fenster konnte nicht angezeigt werden: {error}',
  },
} satisfies ExtraTable;

/** A key of the extra table. */
export type ExtraTextKey = keyof typeof EXTRA_TEXTS;

/** The extra text of `key` in `lang`, else its text in `fallback`, else nothing. */
export function lookupExtraText(lang: LangCode, key: string, fallback: LangCode = DEFAULT_LANG): string | undefined {
  const table: ExtraTable = EXTRA_TEXTS;
  const row = Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
  return row ? row[lang] ?? row[fallback] : undefined;
}

/** The extra text of `key` in `lang` (Slovak when it has none), or "" for an unknown key. */
export const extraText = (lang: LangCode, key: ExtraTextKey): string => lookupExtraText(lang, key) ?? '';
