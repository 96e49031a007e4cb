// Find and replace over the channel texts.
export { FindReplacePanel, scrollFieldToMatch, type FindField, type FieldRef, type FindReplacePanelProps } from './FindReplacePanel';
export { editorField } from './editorField';
export {
  buildSearchPattern, findMatches, replaceOneMatch, replaceAllMatches, DEFAULT_SEARCH_OPTIONS,
  type SearchOptions, type SearchScope, type TextMatch,
} from './search';
export { useFindReplace, type FindReplaceMount } from './useFindReplace';
