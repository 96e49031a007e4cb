// Theme switching: the class "light" on the root selects the light palette.
// Code that paints with palettes of its own watches that class.
import { useCallback, useEffect, useLayoutEffect, useState } from 'preact/hooks';
import { readStorage, writeStorage } from '../base/storage';

export type ThemeName = 'dark' | 'light';

export const THEME_STORAGE_KEY = 'gcode-theme';
export const LIGHT_CLASS = 'light';

/** The stored theme: "light" only when the stored value is exactly "light". */
export function readStoredTheme(): ThemeName {
  return readStorage(THEME_STORAGE_KEY) === 'light' ? 'light' : 'dark';
}

function rootElement(): HTMLElement | null {
  return typeof document === 'undefined' ? null : document.documentElement;
}

export function applyThemeClass(theme: ThemeName): void {
  rootElement()?.classList.toggle(LIGHT_CLASS, theme === 'light');
}

/** The tool windows' start: once, when the window is up, follow the stored theme. */
export function applyStoredTheme(): void {
  applyThemeClass(readStoredTheme());
}

/** True while the root carries the light class (false without a document). */
export function isLightRoot(): boolean {
  return rootElement()?.classList.contains(LIGHT_CLASS) ?? false;
}

/** Calls `onChange` with the new state whenever the root's class attribute changes. */
export function watchRootClass(onChange: (light: boolean) => void): () => void {
  const root = rootElement();
  if (!root || typeof MutationObserver === 'undefined') return () => {};
  let last = isLightRoot();
  const observer = new MutationObserver(() => {
    const now = isLightRoot();
    if (now !== last) {
      last = now;
      onChange(now);
    }
  });
  observer.observe(root, { attributes: true, attributeFilter: ['class'] });
  return () => observer.disconnect();
}

/** Whether the light palette is shown; false for the first paint, then the root's class. */
export function useLightRoot(): boolean {
  const [light, setLight] = useState(false);
  useEffect(() => {
    setLight(isLightRoot());
    return watchRootClass(setLight);
  }, []);
  return light;
}

// Runs before paint in the browser and quietly does nothing on the server.
const useBeforePaint = typeof window === 'undefined' ? useEffect : useLayoutEffect;

/** The settings panel's theme accessor. */
export function useTheme(): { theme: ThemeName; setTheme(name: ThemeName): void } {
  const [theme, setThemeState] = useState<ThemeName>('dark');
  useBeforePaint(() => {
    const stored = readStoredTheme();
    setThemeState(stored);
    applyThemeClass(stored);
  }, []);
  const setTheme = useCallback((name: ThemeName) => {
    setThemeState(name);
    writeStorage(THEME_STORAGE_KEY, name);
    applyThemeClass(name);
  }, []);
  return { theme, setTheme };
}
