// Interface texts of every window, keyed by language and then by text key;
// one file per language under lang/. Placeholders are single-brace names
// ("{version}"), filled by the caller.
import type { LangCode } from './lang-code';
import { sk } from './lang/sk';
import { cz } from './lang/cz';
import { en } from './lang/en';
import { pl } from './lang/pl';
import { de } from './lang/de';

export type { TextKey } from './lang/sk';

export const TRANSLATIONS: Record<LangCode, Readonly<Record<string, string>>> = { sk, cz, en, pl, de };
