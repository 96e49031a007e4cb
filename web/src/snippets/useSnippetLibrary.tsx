// The snippet library as the workspace mounts it: shown or hidden by its
// toolbar item, Misc entry and keyboard action, with the selection of the
// editor that last had the focus.
import { useCallback, useRef, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { SnippetLibrary } from './SnippetLibrary';

export interface SnippetLibraryMount {
  isOpen: boolean;
  toggle(): void;
  close(): void;
  element: ComponentChildren;
}

export function useSnippetLibrary(props: {
  /** The selected text of the editor that last had the focus ("" for none). */
  selectedCode(): string;
  onInsert(code: string): void;
}): SnippetLibraryMount {
  const [open, setOpen] = useState<{ selected: string } | null>(null);
  const propsRef = useRef(props);
  propsRef.current = props;
  const toggle = useCallback(() => setOpen((cur) => (cur ? null : { selected: propsRef.current.selectedCode() })), []);
  const close = useCallback(() => setOpen(null), []);
  const element = open ? (
    <SnippetLibrary
      selectedCode={open.selected === '' ? null : open.selected}
      onInsert={(code) => propsRef.current.onInsert(code)}
      onClose={close}
    />
  ) : null;
  return { isOpen: open !== null, toggle, close, element };
}
