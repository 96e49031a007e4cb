// A channel's program editor as the find panel uses it. Selecting goes to
// the CodeMirror view of the channel's column; focus and scrolling go through
// the workspace's editor handle, whose scrolling is not taken for the user's.
import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import type { EditorHandle } from '../../base/editor';
import type { FindField } from './FindReplacePanel';

function viewOf(channel: 'k1' | 'k2'): EditorView | null {
  const dom = document.querySelector<HTMLElement>(`.vq-editor-column[data-channel="${channel}"] .cm-editor`);
  return dom ? EditorView.findFromDOM(dom) : null;
}

export function editorField(channel: 'k1' | 'k2', handle: () => EditorHandle | null): FindField {
  return {
    focus: () => handle()?.focus(),
    setSelection: (from, to) => {
      const view = viewOf(channel);
      const h = handle();
      if (!view || !h) return;
      // The aligned two-channel view shows padded rows: offsets of the
      // program do not name the same characters there.
      if (view.state.doc.length !== h.text().length || view.state.doc.toString() !== h.text()) return;
      const len = view.state.doc.length;
      view.dispatch({ selection: EditorSelection.single(Math.min(from, len), Math.min(to, len)) });
    },
    scrollTop: () => handle()?.scrollTop() ?? 0,
    setScrollTop: (top) => handle()?.setScrollTop(top),
    height: () => viewOf(channel)?.scrollDOM.clientHeight ?? 0,
  };
}
