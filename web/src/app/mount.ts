// Takes over the markup the document was served with.
import { hydrate } from 'preact';
import { PAGES, type PageId } from './pages';

export function mountPage(page: PageId): void {
  const root = document.getElementById('root');
  if (root) hydrate(PAGES[page](), root);
}
