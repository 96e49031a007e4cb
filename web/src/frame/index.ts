export { Header, type HeaderProps } from './Header';
export { queryAppVersion, FALLBACK_VERSION_TEXT } from './app-version';
