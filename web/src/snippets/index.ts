// The snippet library: storage, the panel, its dialogs and the Tab trigger's lookup.
export {
  SNIPPETS_KEY, SNIPPET_CATEGORIES, allSnippets, loadUserSnippets, saveUserSnippets, filterSnippets,
  triggerWordBefore, triggerCode, type SnippetCategory,
} from './storage';
export { SnippetLibrary, type SnippetLibraryProps } from './SnippetLibrary';
export { SnippetCard, type SnippetCardProps } from './SnippetCard';
export { SaveSnippetDialog, type SaveSnippetDialogProps } from './SaveSnippetDialog';
export { FillPlaceholdersDialog, type FillPlaceholdersDialogProps } from './FillPlaceholdersDialog';
export { useSnippetLibrary, type SnippetLibraryMount } from './useSnippetLibrary';
