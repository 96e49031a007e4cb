// Every text key of the table, in table order; the table check holds each
// language to exactly this list.
import { sk } from './lang/sk';

export const TEXT_KEYS: readonly string[] = Object.keys(sk);
