// The find options of this document: a newly opened panel starts from the
// last ones, and every change is written back. Never stored.
import { DEFAULT_SEARCH_OPTIONS, type SearchOptions } from './search';

let documentOptions: SearchOptions = { ...DEFAULT_SEARCH_OPTIONS };

export const readFindOptions = (): SearchOptions => ({ ...documentOptions });

export function writeFindOptions(options: SearchOptions): void {
  documentOptions = { ...options };
}
