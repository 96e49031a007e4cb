// The text tools as the workspace mounts them: which dialog is open, the
// frozen selection bands of the offset dialog, and the apply of each tool
// into the editors (one undo step per editor).
import { EditorView } from '@codemirror/view';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import {
  formatProgram, removeProgramSpaces, renumberProgram, stripNNumbers, translateProgram, type ProgramReading,
  type TranslateOptions,
} from '../core/tools';
import { fillPlaceholders, useLang } from '../i18n';
import { extraText } from '../i18n/extra-texts';
import type { LineRange } from '../workspace/GCodeEditor';
import type { WorkspaceApi } from '../workspace/api';
import { CompareDialog } from './CompareDialog';
import { FormatterDialog, RemoveSpacesDialog, RenumberDialog } from './LineToolDialogs';
import { selectionBand, type SelectionSource, type ToolChannel } from './textToolsModel';
import { TranslateDialog } from './TranslateDialog';

type Dialog = 'offset' | 'renumber' | 'removeSpaces' | 'beautify' | 'compare' | null;
type Channel = 1 | 2;

export interface TextToolsInput {
  api: WorkspaceApi;
  is2ch: boolean;
  isOptimizeMode: boolean;
  k1Code: string;
  k2Code: string;
  /** The machine's reading of the programs (dialect, program flow). */
  reading?: ProgramReading;
}

const editorColumn = (channel: Channel) => `.vq-editor-column[data-channel="${channel === 1 ? 'k1' : 'k2'}"]`;

export function useTextTools(input: TextToolsInput) {
  const { lang } = useLang();
  const { api, is2ch } = input;
  const [open, setOpen] = useState<Dialog>(null);
  const [frozen, setFrozen] = useState<[LineRange | null, LineRange | null]>([null, null]);
  const latest = useRef(input);
  latest.current = input;

  const refs = useMemo(() => {
    const ref = (channel: Channel): { readonly current: SelectionSource | null } => ({
      get current() {
        return latest.current.api.editor(channel);
      },
    });
    return [ref(1), ref(2)] as const;
  }, []);

  const close = useCallback(() => {
    setOpen(null);
    setFrozen([null, null]);
  }, []);

  useEffect(() => {
    api.setDropBlocker('offset', open === 'offset');
  }, [open === 'offset']);
  useEffect(() => () => api.setDropBlocker('offset', false), []);

  // After the formatter, the first Ctrl/Cmd+Z in that editor also puts the
  // caret at the start once the undo is done.
  const armed = useRef<[boolean, boolean]>([false, false]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // Caps Lock gives "Z"; Shift+Z is the redo.
      if (!(e.ctrlKey || e.metaKey) || e.shiftKey || e.key.toLowerCase() !== 'z') return;
      const target = e.target instanceof Element ? e.target : null;
      for (const channel of [1, 2] as const) {
        if (!armed.current[channel - 1]) continue;
        const column = target?.closest(editorColumn(channel));
        if (!column) continue;
        armed.current[channel - 1] = false;
        setTimeout(() => {
          const el = column.querySelector('.cm-editor');
          const view = el instanceof HTMLElement ? EditorView.findFromDOM(el) : null;
          view?.dispatch({ selection: { anchor: 0 }, scrollIntoView: true });
        }, 0);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  /** Runs `tool` over the chosen channels' texts; K2 only with two channels. A null result leaves that editor as it is. */
  const applyTo = (channel: ToolChannel, tool: (text: string, c: Channel) => string | null): Channel[] => {
    const done: Channel[] = [];
    const targets: Channel[] = [];
    if (channel === 'K1' || channel === 'BOTH') targets.push(1);
    if ((channel === 'K2' || channel === 'BOTH') && latest.current.is2ch) targets.push(2);
    for (const c of targets) {
      const editor = api.editor(c);
      if (!editor) continue;
      try {
        const out = tool(editor.text(), c);
        if (out === null) continue;
        api.replaceEditorText(c, out);
        done.push(c);
      } catch (e) {
        console.error(e);
        api.showToast(e instanceof Error ? e.message : String(e));
      }
    }
    return done;
  };

  const toggleOffset = () => {
    if (open === 'offset') {
      close();
      return;
    }
    setFrozen([selectionBand(api.editor(1)), is2ch ? selectionBand(api.editor(2)) : null]);
    setOpen('offset');
  };
  const openDialog = (d: Exclude<Dialog, null>) => () => {
    setFrozen([null, null]);
    setOpen(d);
  };

  const element = (() => {
    const common = { is2ch, onClose: close, k1Ref: refs[0], k2Ref: refs[1] };
    switch (open) {
      case 'offset':
        return (
          <TranslateDialog
            {...common}
            onApply={(o: TranslateOptions) => {
              applyTo(o.channel, (text) => translateProgram(text, o));
              close();
            }}
          />
        );
      case 'renumber':
        return (
          <RenumberDialog
            {...common}
            isOptimizeMode={input.isOptimizeMode}
            onApply={(channel, o) => applyTo(channel, (text) => renumberProgram(text, o))}
            onDelete={(channel, o) => {
              let kept = 0;
              applyTo(channel, (text) => {
                const r = stripNNumbers(text, o);
                kept += r.keptReferenced;
                return r.text;
              });
              if (kept > 0) api.showToast(fillPlaceholders(extraText(lang, 'stripKeptReferenced'), { count: kept }));
            }}
          />
        );
      case 'removeSpaces':
        return (
          <RemoveSpacesDialog
            {...common}
            isOptimizeMode={input.isOptimizeMode}
            onApply={(channel, o) => {
              applyTo(channel, (text, c) => {
                const r = removeProgramSpaces(text, { ...o, ...latest.current.reading });
                if (r.refusedAt === 0) return r.text;
                const refusal = fillPlaceholders(extraText(lang, 'removeSpacesRefused'), { line: r.refusedAt });
                api.showToast(latest.current.is2ch ? `K${c}: ${refusal}` : refusal);
                return null;
              });
            }}
          />
        );
      case 'beautify':
        return (
          <FormatterDialog
            {...common}
            isOptimizeMode={input.isOptimizeMode}
            onApply={(channel, o) => {
              for (const c of applyTo(channel, (text) => formatProgram(text, o))) armed.current[c - 1] = true;
            }}
          />
        );
      case 'compare':
        return <CompareDialog k1Code={input.k1Code} k2Code={is2ch ? input.k2Code : undefined} onClose={close} />;
      default:
        return null;
    }
  })();

  return {
    element,
    /** The offset dialog's frozen bands, one per editor. */
    frozen,
    tools: {
      offset: { run: toggleOffset, active: open === 'offset' },
      compare: { run: openDialog('compare') },
      renumber: { run: openDialog('renumber') },
      removeSpaces: { run: openDialog('removeSpaces') },
      beautify: { run: openDialog('beautify') },
    },
    actions: {
      // The shortcut opens the dialog without freezing the selections.
      'tool-offset': () => {
        if (open !== 'offset') openDialog('offset')();
      },
      'tool-renumber': openDialog('renumber'),
      'tool-remove-spaces': openDialog('removeSpaces'),
      'tool-compare': openDialog('compare'),
    },
  };
}
