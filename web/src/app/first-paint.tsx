// Renders a window document's first paint to markup at build time.
import { renderToString } from 'preact-render-to-string';
import { PAGES, isPageId } from './pages';

/** The markup of the page's initial state, or null for a document without a page script. */
export function renderFirstPaint(page: string): string | null {
  return isPageId(page) ? renderToString(PAGES[page]()) : null;
}
