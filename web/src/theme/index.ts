export {
  type ThemeName,
  THEME_STORAGE_KEY,
  LIGHT_CLASS,
  readStoredTheme,
  applyThemeClass,
  applyStoredTheme,
  isLightRoot,
  watchRootClass,
  useLightRoot,
  useTheme,
} from './theme';
export { PREPAINT_SCRIPT } from './prepaint';
