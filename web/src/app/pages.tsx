// The root component of each window document. The same tree is rendered at
// build time (the document's first paint, in Slovak) and hydrated in the window.
import type { VNode } from 'preact';
import { AppRoot } from './AppRoot';
import { LanguageProvider } from '../i18n';
import { IsoToleranceCalculator, MachiningCalculator, SetupSheetWindow } from './window-slots';

export type PageId = 'index' | 'calculator' | 'iso-tolerance' | 'setup-sheet';

export const PAGES: Record<PageId, () => VNode> = {
  index: () => <AppRoot />,
  calculator: () => (
    <LanguageProvider>
      <MachiningCalculator />
    </LanguageProvider>
  ),
  'iso-tolerance': () => (
    <LanguageProvider>
      <IsoToleranceCalculator />
    </LanguageProvider>
  ),
  // The setup sheet reads the table through its own lookup, without a provider.
  'setup-sheet': () => <SetupSheetWindow />,
};

export function isPageId(name: string): name is PageId {
  return Object.prototype.hasOwnProperty.call(PAGES, name);
}
