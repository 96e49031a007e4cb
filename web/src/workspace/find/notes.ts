// The find panel's own notes on a search it had to cut short, in the five
// languages of the page (Slovak when the language is unknown).
import type { LangCode } from '../../i18n';
import { MATCH_LIMIT } from './protocol';
import { SEARCH_BUDGET_MS } from './runner';

export type SearchNote = 'timeout' | 'capped' | 'replaceTimeout';

const seconds = SEARCH_BUDGET_MS / 1000;
const limit = String(MATCH_LIMIT);

const NOTES: Record<LangCode, Record<SearchNote, string>> = {
  sk: {
    timeout: `Hľadanie zastavené po ${seconds} s — výraz je príliš pomalý`,
    capped: `Zobrazených je len prvých ${limit} zhôd v kanáli`,
    replaceTimeout: `Nahradenie zastavené po ${seconds} s — text sa nezmenil`,
  },
  cz: {
    timeout: `Hledání zastaveno po ${seconds} s — výraz je příliš pomalý`,
    capped: `Zobrazeno je jen prvních ${limit} shod v kanálu`,
    replaceTimeout: `Nahrazení zastaveno po ${seconds} s — text se nezměnil`,
  },
  en: {
    timeout: `Search stopped after ${seconds} s — the expression is too slow`,
    capped: `Only the first ${limit} matches of a channel are listed`,
    replaceTimeout: `Replace stopped after ${seconds} s — the text is unchanged`,
  },
  pl: {
    timeout: `Wyszukiwanie zatrzymane po ${seconds} s — wyrażenie jest zbyt wolne`,
    capped: `Pokazano tylko pierwsze ${limit} wyników w kanale`,
    replaceTimeout: `Zamiana zatrzymana po ${seconds} s — tekst bez zmian`,
  },
  de: {
    timeout: `Suche nach ${seconds} s abgebrochen — der Ausdruck ist zu langsam`,
    capped: `Nur die ersten ${limit} Treffer eines Kanals werden gelistet`,
    replaceTimeout: `Ersetzen nach ${seconds} s abgebrochen — der Text bleibt unverändert`,
  },
};

export const searchNoteText = (lang: LangCode, note: SearchNote): string => (NOTES[lang] ?? NOTES.sk)[note];
