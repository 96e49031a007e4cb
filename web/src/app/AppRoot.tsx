// The main document's root: language provider, shortcut provider, frame.
import { LanguageProvider } from '../i18n';
import { AppShell } from './AppShell';
import { ShortcutProvider } from '../frame/shortcuts';

export function AppRoot() {
  return (
    <LanguageProvider>
      <ShortcutProvider>
        <AppShell />
      </ShortcutProvider>
    </LanguageProvider>
  );
}
