// Find and replace as the workspace mounts it: "find" opens the panel
// without the replace row, "find-replace" with it, and the toolbar item and
// Misc entry show the replace row and open or close the panel.
import { useCallback, useMemo, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import type { EditorHandle } from '../../base/editor';
import { editorField } from './editorField';
import { FindReplacePanel } from './FindReplacePanel';

export interface FindReplaceMount {
  isOpen: boolean;
  /** Keyboard action "find". */
  openFind(): void;
  /** Keyboard action "find-replace". */
  openFindReplace(): void;
  /** Toolbar item and Misc entry. */
  toggle(): void;
  element: ComponentChildren;
}

export function useFindReplace(props: {
  k1Code: string;
  k2Code: string;
  is2ch: boolean;
  editor(channel: 1 | 2): EditorHandle | null;
  setChannelText(channel: 1 | 2, text: string): void;
}): FindReplaceMount {
  const [open, setOpen] = useState<{ replace: boolean } | null>(null);
  const openFind = useCallback(() => setOpen({ replace: false }), []);
  const openFindReplace = useCallback(() => setOpen({ replace: true }), []);
  const toggle = useCallback(() => setOpen((o) => (o ? null : { replace: true })), []);
  const editorRef = props.editor;
  const fields = useMemo(
    () => ({
      k1: { current: editorField('k1', () => editorRef(1)) },
      k2: { current: editorField('k2', () => editorRef(2)) },
    }),
    [editorRef],
  );
  const element = open ? (
    <FindReplacePanel
      showReplace={open.replace}
      k1Ref={fields.k1}
      k2Ref={fields.k2}
      k1Code={props.k1Code}
      k2Code={props.k2Code}
      is2ch={props.is2ch}
      onChangeK1={(text) => props.setChannelText(1, text)}
      onChangeK2={(text) => props.setChannelText(2, text)}
      onClose={() => setOpen(null)}
    />
  ) : null;
  return { isOpen: open !== null, openFind, openFindReplace, toggle, element };
}
