// The program editor of one channel, on CodeMirror: each editor keeps its own
// undo history, only the lines on screen are highlighted, and large programs
// stay quick to type in. In aligned mode it shows the padded two-channel view
// and carries edits back into the program through the row map.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { Ref } from 'preact';
import { Compartment, EditorSelection, EditorState, Prec, RangeSet, type Extension, RangeSetBuilder, StateEffect, StateField, Text, Transaction, Annotation } from '@codemirror/state';
import {
  Decoration, EditorView, GutterMarker, ViewPlugin, gutterLineClass, keymap, lineNumbers,
  type DecorationSet, type ViewUpdate,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, isolateHistory, redo, undo } from '@codemirror/commands';
import { gcodeHighlight, HIGHLIGHT_DARK, HIGHLIGHT_LIGHT, TokenCache, type HighlightPalette } from './highlight';
import { lineCount } from '../base/text';
import { gutterWidth, mapAlignedEdit, type LineMap } from './text';
import { DocText } from './docText';
import { takePreparedDoc, type EditorHandle, type LineRange } from '../base/editor';
import { triggerWordBefore } from '../snippets/storage';

export const ROW_HEIGHT = 20;
const FONT = "'JetBrains Mono', 'Fira Code', 'Cascadia Code', monospace";

export interface GCodeEditorProps {
  code: string;
  onChange(text: string): void;
  activeLine?: number | null;
  onLineClick?(line: number): void;
  onDoubleClick?(text: string, line: number): void;
  displayCode?: string | null;
  lineMap?: LineMap | null;
  syncLineNumbers?: ReadonlySet<number>;
  editorRef?: Ref<EditorHandle | null>;
  onFocusChange?(focused: boolean): void;
  frozenSelection?: LineRange | null;
  highlightColor?: string;
  onAlignScroll?(top: number): void;
  light?: boolean;
  /** Lines of the field, reported when they change (rows in aligned mode). */
  onLineCount?(lines: number): void;
  /** Aligned mode: the program text `displayCode` was built from. */
  alignedText?: string | null;
  /** The code a trigger word typed before Tab expands to, or null; asked at every Tab. */
  snippetTrigger?(word: string): string | null;
  /**
   * Changes whenever the channel gets a text of its own (a file loaded or
   * dropped, New): the field then starts afresh, with an empty undo history
   * and the caret at line 1, so nothing of the previous text survives.
   */
  session?: number;
}

interface RowState {
  activeRow: number | null;
  map: LineMap | null;
  syncRows: ReadonlySet<number>;
  frozen: LineRange | null;
  color: string;
  light: boolean;
}
const setRows = StateEffect.define<RowState>();
const rowsField = StateField.define<RowState>({
  create: () => ({ activeRow: null, map: null, syncRows: new Set(), frozen: null, color: '#3b82f6', light: false }),
  update(v, tr) {
    for (const e of tr.effects) if (e.is(setRows)) return e.value;
    return v;
  },
});
// The line numbers read the row map they were configured with: a new map is
// a new configuration, which is what makes the gutter number its rows again.
const numbersConf = new Compartment();
const NO_MAP: LineMap = [];

/** Marks the editor's own writes so they are not reported back as edits. */
const external = Annotation.define<boolean>();

const bandCache = new Map<string, Decoration>();
function band(style: string): Decoration {
  let d = bandCache.get(style);
  if (!d) {
    d = Decoration.line({ attributes: { style } });
    bandCache.set(style, d);
  }
  return d;
}

// The active row, the filler and sync rows of aligned mode and the frozen
// selection, built for the lines on screen only.
const bands = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = this.build(view);
    }
    update(u: ViewUpdate) {
      if (u.docChanged || u.viewportChanged || u.startState.field(rowsField) !== u.state.field(rowsField))
        this.decorations = this.build(u.view);
    }
    build(view: EditorView): DecorationSet {
      const r = view.state.field(rowsField);
      const b = new RangeSetBuilder<Decoration>();
      const doc = view.state.doc;
      for (const { from, to } of view.visibleRanges) {
        for (let pos = from; pos <= to; ) {
          const line = doc.lineAt(pos);
          const row = line.number;
          const styles: string[] = [];
          if (r.map) {
            const e = r.map[row - 1];
            if (e === null) styles.push('background:rgba(255,255,255,0.02)');
            else if (r.syncRows.has(row))
              styles.push('background:rgba(255,255,255,0.06);box-shadow:inset 2px 0 0 rgba(255,255,255,0.25)');
          }
          if (r.frozen && row >= r.frozen.lineStart && row <= r.frozen.lineEnd)
            styles.push('background:rgba(100,160,255,0.28)');
          if (row === r.activeRow) styles.push(`background:${r.color}24;box-shadow:inset 3px 0 0 ${r.color}`);
          if (styles.length) b.add(line.from, line.from, band(styles[styles.length - 1]));
          pos = line.to + 1;
        }
      }
      return b.finish();
    }
  },
  { decorations: (v) => v.decorations },
);

class NumberClass extends GutterMarker {
  constructor(readonly elementClass: string) {
    super();
  }
}
const activeNumber = new NumberClass('vq-num-active');
const fillerNumber = new NumberClass('vq-num-filler');
function buildNumberClasses(state: EditorState): RangeSet<GutterMarker> {
  const r = state.field(rowsField);
  const b = new RangeSetBuilder<GutterMarker>();
  const doc = state.doc;
  const active = r.activeRow !== null && r.activeRow <= doc.lines ? r.activeRow : null;
  if (!r.map) {
    if (active !== null) b.add(doc.line(active).from, doc.line(active).from, activeNumber);
    return b.finish();
  }
  // Aligned mode: the filler rows too, walking the lines once.
  let pos = 0;
  for (let row = 1; row <= doc.lines; row++) {
    const line = doc.lineAt(pos);
    if (row === active) b.add(line.from, line.from, activeNumber);
    else if (r.map[row - 1] === null) b.add(line.from, line.from, fillerNumber);
    pos = line.to + 1;
  }
  return b.finish();
}

// Rebuilt when the rows' roles change, only moved along by edits.
const numberClassField = StateField.define<RangeSet<GutterMarker>>({
  create: buildNumberClasses,
  update(set, tr) {
    if (tr.effects.some((e) => e.is(setRows))) return buildNumberClasses(tr.state);
    return tr.docChanged ? set.map(tr.changes) : set;
  },
  provide: (f) => gutterLineClass.from(f),
});

const editorTheme = EditorView.theme({
  '&': { height: '100%', fontSize: '12px', backgroundColor: 'transparent' },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': { fontFamily: FONT, lineHeight: `${ROW_HEIGHT}px`, overflow: 'auto' },
  '.cm-content': { padding: '0', caretColor: '#60a5fa' },
  '.cm-line': { padding: '0 8px', lineHeight: `${ROW_HEIGHT}px` },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: '#60a5fa' },
  '.cm-gutters': { backgroundColor: 'var(--bg-secondary)', border: 'none', color: 'var(--vq-num)' },
  '.cm-lineNumbers .cm-gutterElement': {
    boxSizing: 'border-box',
    width: 'var(--vq-gutter)',
    minWidth: 'var(--vq-gutter)',
    padding: '0 6px 0 4px',
    textAlign: 'right',
    lineHeight: `${ROW_HEIGHT}px`,
    cursor: 'pointer',
  },
  '.cm-lineNumbers .cm-gutterElement.vq-num-active': { color: 'var(--vq-hl)', backgroundColor: 'var(--vq-hl-bg)' },
  '.cm-lineNumbers .cm-gutterElement.vq-num-filler': { color: 'var(--vq-filler)', cursor: 'default' },
  '.cm-selectionBackground': { backgroundColor: 'rgba(96,165,250,0.3) !important' },
});

/**
 * The document of `text`, the one the editor makes of it: the one made ahead
 * as the text was read, else split at LF by the engine's plain string split
 * where the text has no CR, many times quicker on a long program than the
 * editor's split at any line end.
 */
function docOf(text: string): Text | string {
  const made = takePreparedDoc(text);
  if (made) return made;
  return text.indexOf('\r') < 0 ? Text.of(text.split('\n')) : text;
}

const NAV_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End']);

/** The smallest change that turns `from` into `to`. */
function diffChange(from: string, to: string): { from: number; to: number; insert: string } {
  let head = 0;
  const limit = Math.min(from.length, to.length);
  while (head < limit && from.charCodeAt(head) === to.charCodeAt(head)) head++;
  let tail = 0;
  while (tail < limit - head && from.charCodeAt(from.length - 1 - tail) === to.charCodeAt(to.length - 1 - tail)) tail++;
  return { from: head, to: from.length - tail, insert: to.slice(head, to.length - tail) };
}

interface MenuState {
  x: number;
  y: number;
  hasSelection: boolean;
}

export function GCodeEditor(props: GCodeEditorProps) {
  const hostRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const propsRef = useRef(props);
  propsRef.current = props;
  const aligned = props.displayCode != null && props.lineMap != null;
  const shown = aligned ? (props.displayCode as string) : props.code;
  // The row map of the text the field holds right now (it may lag behind the
  // workspace's map while the field has the focus).
  const fieldMap = useRef<LineMap | null>(aligned ? props.lineMap! : null);
  const ownClick = useRef(false);
  // The field's text, followed edit by edit.
  const [docTexts] = useState(() => new DocText());
  const pendingText = useRef(false);
  // A line count the owner learns with the text, not inside the key's task.
  const pendingLines = useRef<number | null>(null);
  const flushQueued = useRef(false);
  const flushText = () => {
    flushQueued.current = false;
    const view = viewRef.current;
    if (!view) return;
    const lines = pendingLines.current;
    pendingLines.current = null;
    if (lines !== null) propsRef.current.onLineCount?.(lines);
    if (!pendingText.current) return;
    pendingText.current = false;
    emit(docTexts.of(view.state.doc));
  };
  const queueFlush = () => {
    if (flushQueued.current) return;
    flushQueued.current = true;
    requestAnimationFrame(() => setTimeout(flushText, 0));
  };
  // Texts this editor reported that the owner may not have handed back yet;
  // a `code` among them is an echo, not a change from outside.
  const emitted = useRef<string[]>([]);
  const emit = (text: string) => {
    const list = emitted.current;
    list.push(text);
    if (list.length > 32) list.shift();
    propsRef.current.onChange(text);
  };
  const ignoreScroll = useRef(0);
  const [menu, setMenu] = useState<MenuState | null>(null);
  // Rows of the field, for the gutter width (counted by the editor, not by scanning the text).
  const [fieldLines, setFieldLines] = useState(() => lineCount(shown));
  const paletteRef = useRef<HighlightPalette>(props.light ? HIGHLIGHT_LIGHT : HIGHLIGHT_DARK);
  paletteRef.current = props.light ? HIGHLIGHT_LIGHT : HIGHLIGHT_DARK;

  const programLine = (row: number): number | null => {
    const map = fieldMap.current;
    if (!map) return row;
    return map[row - 1] ?? null;
  };

  const report = (view: EditorView, fromClick: boolean) => {
    const row = view.state.doc.lineAt(view.state.selection.main.from).number;
    const line = programLine(row);
    if (line === null) return;
    // Only a click that moves the active line has a change of it to swallow.
    if (fromClick && line !== propsRef.current.activeLine) ownClick.current = true;
    propsRef.current.onLineClick?.(line);
  };

  const numberHandlers: NonNullable<Parameters<typeof lineNumbers>[0]>['domEventHandlers'] = {
    mousedown(v, block) {
      const row = v.state.doc.lineAt(block.from).number;
      const line = programLine(row);
      if (line === null) return true;
      v.dispatch({ selection: EditorSelection.cursor(block.from) });
      v.focus();
      if (line !== propsRef.current.activeLine) ownClick.current = true;
      propsRef.current.onLineClick?.(line);
      return true;
    },
  };

  // The row roles for the text the field holds, whose row map is `map`.
  const numbersMap = useRef<LineMap | null>(null);
  const numberGutter = (map: LineMap | null) =>
    lineNumbers({
      formatNumber: map ? (n) => { const e = map[n - 1]; return e == null ? '·' : String(e); } : String,
      domEventHandlers: numberHandlers,
    });
  const rowEffects = (map: LineMap | null): StateEffect<unknown>[] => {
    const p = propsRef.current;
    const syncRows = new Set<number>();
    if (map && p.syncLineNumbers) map.forEach((e, i) => e !== null && p.syncLineNumbers!.has(e) && syncRows.add(i + 1));
    const a = p.activeLine;
    const activeRow = a == null ? null : map ? map.indexOf(a) + 1 || null : a;
    const effects: StateEffect<unknown>[] = [setRows.of({
      activeRow, map, syncRows, frozen: p.frozenSelection ?? null, color: p.highlightColor ?? '#3b82f6', light: !!p.light,
    })];
    if (map !== numbersMap.current) {
      numbersMap.current = map;
      effects.push(numbersConf.reconfigure(numberGutter(map)));
    }
    return effects;
  };

  // Writes text into the field that did not come from the user; an aligned
  // text brings its row map.
  const writeField = (view: EditorView, text: string, addToHistory: boolean, map?: LineMap) => {
    const cur = docTexts.of(view.state.doc);
    if (cur === text) return;
    const change = diffChange(cur, text);
    const top = view.scrollDOM.scrollTop;
    const sel = view.state.selection.main;
    const len = text.length;
    view.dispatch({
      changes: change,
      selection: EditorSelection.single(Math.min(sel.anchor, len), Math.min(sel.head, len)),
      effects: map ? rowEffects(map) : [],
      annotations: [external.of(true), Transaction.addToHistory.of(addToHistory)],
    });
    setScroll(view.scrollDOM, top);
  };

  // A new aligned text for the field the user is typing in: the caret stays
  // on its program line and column, and that row keeps its place in the view.
  const writeAligned = (view: EditorView, text: string, map: LineMap) => {
    const old = fieldMap.current;
    fieldMap.current = map;
    const cur = docTexts.of(view.state.doc);
    if (cur === text) {
      view.dispatch({ effects: rowEffects(map) });
      return;
    }
    const doc = view.state.doc;
    const changes = view.state.changes(diffChange(cur, text));
    const next = changes.apply(doc);
    const place = (pos: number) => {
      const line = doc.lineAt(pos);
      const program = old ? old[line.number - 1] : null;
      const i = program == null ? -1 : map.indexOf(program);
      const row = Math.min(i >= 0 ? i + 1 : line.number, next.lines);
      const target = next.line(row);
      return { row, pos: Math.min(target.from + (pos - line.from), target.to) };
    };
    const sel = view.state.selection.main;
    const head = place(sel.head);
    const anchor = place(sel.anchor);
    const el = view.scrollDOM;
    const offset = (doc.lineAt(sel.head).number - 1) * ROW_HEIGHT - el.scrollTop;
    view.dispatch({
      changes,
      selection: EditorSelection.single(anchor.pos, head.pos),
      effects: rowEffects(map),
      annotations: [external.of(true), Transaction.addToHistory.of(false)],
    });
    setScroll(el, Math.max(0, (head.row - 1) * ROW_HEIGHT - offset));
  };
  // Offsets set here are not the user's scrolling; only a real change raises an event.
  const setScroll = (el: HTMLElement, top: number) => {
    if (el.scrollTop === top) return;
    ignoreScroll.current++;
    el.scrollTop = top;
  };

  // Tab after a trigger word puts the snippet's code in its place as one undo
  // step; without a match the Tab keeps moving the focus.
  const expandTabTrigger = (view: EditorView): boolean => {
    const lookup = propsRef.current.snippetTrigger;
    if (!lookup) return false;
    const at = view.state.selection.main.from;
    const line = view.state.doc.lineAt(at);
    const word = triggerWordBefore(line.text, at - line.from);
    if (word === '') return false;
    const code = lookup(word);
    if (code === null) return false;
    const from = at - word.length;
    view.dispatch({
      changes: { from, to: at, insert: code },
      selection: EditorSelection.cursor(from + code.length),
      annotations: isolateHistory.of('full'),
      userEvent: 'input.complete',
      scrollIntoView: true,
    });
    return true;
  };

  // A fresh document's text is the one it was made from when that was split
  // into lines here (a text with LF line ends only): the text effect that
  // follows compares with it instead of building a long program's string
  // again from its lines.
  const madeFrom = (view: EditorView, text: string, doc: Text | string) => {
    if (typeof doc !== 'string') docTexts.made(view.state.doc, text);
  };

  const extensionsRef = useRef<Extension[]>([]);
  useLayoutEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const cache = new TokenCache();
    numbersMap.current = fieldMap.current;
    const extensions = [
          rowsField,
          history(),
          // Ctrl+Shift+Z is the redo whatever case the key arrives in: with
          // a lower-case "z" (Caps Lock, some web views) the keymap reads it
          // as Ctrl+Z and undoes.
          Prec.highest(
            EditorView.domEventHandlers({
              keydown: (e, v) => {
                if (!(e.ctrlKey || e.metaKey) || !e.shiftKey || e.altKey || e.key.toLowerCase() !== 'z') return false;
                e.preventDefault();
                redo(v);
                return true;
              },
            }),
          ),
          keymap.of([
            { key: 'Tab', run: expandTabTrigger, shift: expandTabTrigger, stopPropagation: true },
            ...historyKeymap,
            ...defaultKeymap,
          ]),
          EditorState.tabSize.of(4),
          numbersConf.of(numberGutter(fieldMap.current)),
          numberClassField,
          bands,
          gcodeHighlight(cache, () => paletteRef.current),
          editorTheme,
          EditorView.updateListener.of((u) => {
            const own = u.docChanged && !u.transactions.every((t) => t.annotation(external));
            const map = fieldMap.current;
            if (u.docChanged && u.state.doc.lines !== u.startState.doc.lines) {
              setFieldLines(u.state.doc.lines);
              if (own && !map) {
                pendingLines.current = u.state.doc.lines;
                queueFlush();
              } else {
                pendingLines.current = null;
                propsRef.current.onLineCount?.(u.state.doc.lines);
              }
            }
            const beforeText = own && map ? docTexts.of(u.startState.doc) : '';
            if (u.docChanged) docTexts.edited(u.startState.doc, u.state.doc, u.changes);
            if (!own) return;
            const p = propsRef.current;
            if (map) {
              // The rows around the change are untouched whatever their text.
              let fromA = Infinity;
              let toA = -1;
              u.changes.iterChangedRanges((a0, a1) => {
                fromA = Math.min(fromA, a0);
                toA = Math.max(toA, a1);
              });
              const before = u.startState.doc;
              const hint = toA < 0
                ? undefined
                : { head: before.lineAt(fromA).number - 1, tail: before.lines - before.lineAt(toA).number };
              const r = mapAlignedEdit(beforeText, docTexts.of(u.state.doc), map, p.code, hint);
              fieldMap.current = r.map;
              // The gutter and bands of the new rows, once this update is over.
              const view = u.view;
              queueMicrotask(() => {
                if (viewRef.current === view && fieldMap.current === r.map) view.dispatch({ effects: rowEffects(r.map) });
              });
              emit(r.program);
            } else {
              // The whole text is built after the frame that shows the key,
              // once for all changes of that frame: with a long program,
              // building it is what a key would otherwise wait for.
              pendingText.current = true;
              queueFlush();
            }
          }),
          EditorView.domEventHandlers({
            mouseup: (_e, v) => {
              requestAnimationFrame(() => report(v, true));
              return false;
            },
            keyup: (e, v) => {
              if (NAV_KEYS.has(e.key)) report(v, false);
              return false;
            },
            dblclick: (_e, v) => {
              const p = propsRef.current;
              if (!p.onDoubleClick) return false;
              const line = v.state.doc.lineAt(v.state.selection.main.from);
              const program = programLine(line.number);
              if (program === null) return false;
              p.onDoubleClick(line.text, program);
              return false;
            },
            // Dropped files belong to the workspace, never into the text.
            drop: (e) => !!e.dataTransfer?.types && Array.from(e.dataTransfer.types).includes('Files'),
            dragover: (e) => !!e.dataTransfer?.types && Array.from(e.dataTransfer.types).includes('Files'),
            contextmenu: (e, v) => {
              e.preventDefault();
              setMenu({ x: e.clientX, y: e.clientY, hasSelection: !v.state.selection.main.empty });
              return true;
            },
            focus: () => {
              propsRef.current.onFocusChange?.(true);
              return false;
            },
            blur: (_e, v) => {
              const p = propsRef.current;
              p.onFocusChange?.(false);
              // The aligned text waiting for the field goes in once it loses the focus.
              if (p.displayCode != null && p.lineMap != null) {
                fieldMap.current = p.lineMap;
                writeField(v, p.displayCode, false, p.lineMap);
              }
              return false;
            },
            scroll: (_e, v) => {
              if (ignoreScroll.current > 0) {
                ignoreScroll.current--;
                return false;
              }
              if (fieldMap.current) propsRef.current.onAlignScroll?.(v.scrollDOM.scrollTop);
              return false;
            },
          }),
        ];
    extensionsRef.current = extensions;
    const doc = docOf(shown);
    const view = new EditorView({ parent: host, state: EditorState.create({ doc, extensions }) });
    viewRef.current = view;
    madeFrom(view, shown, doc);
    propsRef.current.onLineCount?.(view.state.doc.lines);
    return () => {
      view.destroy();
      viewRef.current = null;
    };
  }, []);

  // The owner's text the field last took, so that a run of the effect for
  // its line map alone does not take an older text over typing not reported
  // yet.
  const codeSeen = useRef(props.code);

  // A text of the channel's own: a fresh state, so that an undo cannot bring
  // back (and a save then write) the text of another file, and no caret,
  // selection or scroll offset of that text is left behind.
  const sessionSeen = useRef(props.session);
  useEffect(() => {
    const view = viewRef.current;
    if (!view || sessionSeen.current === props.session) return;
    sessionSeen.current = props.session;
    fieldMap.current = aligned ? props.lineMap! : null;
    emitted.current = [];
    pendingText.current = false;
    pendingLines.current = null;
    codeSeen.current = props.code;
    // Read before the new text is in the field: read after, the offsets
    // made the page lay out a long program's field at once.
    const el = view.scrollDOM;
    const scrolled = el.scrollTop !== 0 || el.scrollLeft !== 0;
    const doc = docOf(shown);
    view.setState(EditorState.create({ doc, extensions: extensionsRef.current }));
    madeFrom(view, shown, doc);
    // The fresh state's numbers are those it was first made with.
    numbersMap.current = NO_MAP;
    if (scrolled) {
      ignoreScroll.current++;
      el.scrollTop = 0;
      el.scrollLeft = 0;
    }
    setFieldLines(view.state.doc.lines);
    propsRef.current.onLineCount?.(view.state.doc.lines);
  }, [props.session]);

  // Text from outside the editor.
  useEffect(() => {
    const view = viewRef.current;
    if (!view) return;
    const same = codeSeen.current === props.code;
    codeSeen.current = props.code;
    if (same && pendingText.current && !aligned) return;
    // Searched from the newest: the owner hands back the text it was given,
    // found at once, where comparing it with an older text of the same
    // length would compare (and first copy) a long program whole.
    const echo = emitted.current.lastIndexOf(props.code);
    // Typed text not reported yet is not overwritten by an older echo.
    if (pendingText.current && echo >= 0) return;
    if (echo >= 0) {
      const latest = echo === emitted.current.length - 1;
      emitted.current.splice(0, echo + 1);
      // An older echo: the field is already ahead of it.
      if (!latest || !aligned) return;
    }
    if (aligned) {
      if (view.hasFocus && fieldMap.current) {
        // The field the user types in follows an aligned text built from
        // what it holds (an older one would undo the typing).
        if (props.alignedText === props.code) writeAligned(view, props.displayCode!, props.lineMap!);
        return;
      }
      fieldMap.current = props.lineMap!;
      writeField(view, props.displayCode!, false, props.lineMap!);
    } else {
      const leaving = fieldMap.current !== null;
      fieldMap.current = null;
      writeField(view, props.code, !leaving);
    }
  }, [props.code, props.displayCode, props.lineMap, props.alignedText, aligned]);

  // Bands, numbers and palette.
  const activeRow = (() => {
    const a = props.activeLine;
    if (a == null) return null;
    if (!aligned) return a;
    const i = props.lineMap!.indexOf(a);
    return i < 0 ? null : i + 1;
  })();
  const syncKey = props.syncLineNumbers ? [...props.syncLineNumbers].join(',') : '';
  const frozenKey = props.frozenSelection ? `${props.frozenSelection.lineStart}-${props.frozenSelection.lineEnd}` : '';
  useEffect(() => {
    const view = viewRef.current;
    if (!view) return;
    // The map of the text the field holds (a focused aligned field may hold an older one).
    view.dispatch({ effects: rowEffects(fieldMap.current) });
  }, [activeRow, props.activeLine, aligned, props.lineMap, syncKey, frozenKey, props.highlightColor, props.light, props.displayCode, props.session]);

  // Scrolling to a new active line that did not come from the editor's own click.
  const lastActive = useRef<number | null>(props.activeLine ?? null);
  useEffect(() => {
    const prev = lastActive.current;
    lastActive.current = props.activeLine ?? null;
    const view = viewRef.current;
    if (!view || props.activeLine == null || prev == null || prev === props.activeLine) return;
    if (ownClick.current) {
      ownClick.current = false;
      return;
    }
    if (aligned && view.hasFocus) return;
    if (activeRow === null) return;
    const t = (activeRow - 1) * ROW_HEIGHT;
    const el = view.scrollDOM;
    const h = el.clientHeight;
    const s = el.scrollTop;
    if (t < s || t > s + h - 40) setScroll(el, Math.max(0, t - h / 3));
  }, [props.activeLine]);

  // The handle.
  useEffect(() => {
    const ref = props.editorRef;
    if (!ref) return;
    const handle: EditorHandle = {
      text: () => {
        flushText();
        const list = emitted.current;
        return list.length > 0 ? list[list.length - 1] : propsRef.current.code;
      },
      selection: () => {
        const m = viewRef.current?.state.selection.main;
        return m ? { from: m.from, to: m.to } : { from: 0, to: 0 };
      },
      selectedText: () => {
        const st = viewRef.current?.state;
        return st ? st.sliceDoc(st.selection.main.from, st.selection.main.to) : '';
      },
      focus: () => viewRef.current?.focus(),
      hasFocus: () => !!viewRef.current?.hasFocus,
      type: (text) => {
        const view = viewRef.current;
        if (!view) return;
        view.dispatch(view.state.replaceSelection(text), { userEvent: 'input.type', scrollIntoView: true });
      },
      insert: (text) => {
        const view = viewRef.current;
        if (!view) return;
        view.focus();
        view.dispatch(view.state.replaceSelection(text), {
          annotations: isolateHistory.of('full'),
          userEvent: 'input.paste',
          scrollIntoView: true,
        });
      },
      insertAt: (from, to, text) => {
        const view = viewRef.current;
        if (!view) return;
        const len = view.state.doc.length;
        const a = Math.max(0, Math.min(from, len)), b = Math.max(a, Math.min(to, len));
        view.focus();
        view.dispatch({
          changes: { from: a, to: b, insert: text },
          selection: EditorSelection.cursor(a + text.length),
          annotations: isolateHistory.of('full'),
          userEvent: 'input.paste',
          scrollIntoView: true,
        });
      },
      replace: (text) => {
        const view = viewRef.current;
        if (!view) return text;
        if (fieldMap.current) {
          // The aligned field shows padded rows; the program itself changes.
          emit(text);
          return text;
        }
        view.focus();
        view.dispatch({
          changes: { from: 0, to: view.state.doc.length, insert: text },
          selection: EditorSelection.cursor(0),
          annotations: isolateHistory.of('full'),
          userEvent: 'input.replace',
        });
        return text;
      },
      undo: () => {
        const view = viewRef.current;
        if (!view) return;
        view.focus();
        undo(view);
        const m = view.state.selection.main;
        if (view.state.doc.length > 0 && m.from === 0 && m.to === view.state.doc.length)
          view.dispatch({ selection: EditorSelection.cursor(0) });
      },
      redo: () => {
        const view = viewRef.current;
        if (!view) return;
        view.focus();
        redo(view);
      },
      showLine: (line) => {
        const view = viewRef.current;
        if (!view) return;
        const map = fieldMap.current;
        const row = map ? map.indexOf(line) + 1 : line;
        if (row < 1 || row > view.state.doc.lines) return;
        const at = view.state.doc.line(row).from;
        view.focus();
        view.dispatch({ selection: EditorSelection.cursor(at), effects: EditorView.scrollIntoView(at, { y: 'center', x: 'start' }) });
      },
      scrollTop: () => viewRef.current?.scrollDOM.scrollTop ?? 0,
      setScrollTop: (top) => {
        const el = viewRef.current?.scrollDOM;
        if (el) setScroll(el, top);
      },
    };
    if (typeof ref === 'function') ref(handle);
    else ref.current = handle;
    return () => {
      if (typeof ref === 'function') ref(null);
      else ref.current = null;
    };
  }, [props.editorRef]);

  const rows = fieldLines;
  const color = props.highlightColor ?? '#3b82f6';
  const style = {
    '--vq-gutter': `${gutterWidth(rows)}px`,
    '--vq-hl': color,
    '--vq-hl-bg': `${color}2e`,
    '--vq-num': props.light ? '#3a3a60' : '#5a5a7a',
    '--vq-filler': props.light ? '#c8ccd8' : 'var(--bg-hover)',
  } as Record<string, string>;

  return (
    <div class="vq-editor" style={{ ...style, position: 'relative', flex: 1, minHeight: 0, overflow: 'hidden' }}>
      <div ref={hostRef} style={{ position: 'absolute', inset: 0 }} />
      {menu && viewRef.current && (
        <EditorContextMenu menu={menu} view={viewRef.current} onClose={() => setMenu(null)} />
      )}
    </div>
  );
}

function EditorContextMenu({ menu, view, onClose }: { menu: MenuState; view: EditorView; onClose(): void }) {
  const boxRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (boxRef.current && !boxRef.current.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        onClose();
      }
    };
    document.addEventListener('mousedown', onDown, true);
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      document.removeEventListener('keydown', onKey, true);
    };
  }, [onClose]);

  const selected = () => {
    const m = view.state.selection.main;
    return view.state.sliceDoc(m.from, m.to);
  };
  const run = (action: () => void) => () => {
    onClose();
    view.focus();
    action();
  };
  const cut = () => {
    const m = view.state.selection.main;
    navigator.clipboard?.writeText(selected()).catch((e) => console.warn('[EditorContextMenu] Cut: clipboard write failed:', e));
    view.dispatch({ changes: { from: m.from, to: m.to }, selection: EditorSelection.cursor(m.from), userEvent: 'delete.cut' });
  };
  const copy = () => {
    navigator.clipboard?.writeText(selected()).catch((e) => console.warn('[EditorContextMenu] Copy: clipboard write failed:', e));
  };
  const paste = () => {
    const read = navigator.clipboard?.readText();
    if (!read) {
      console.warn('[EditorContextMenu] Paste: clipboard read failed:', 'no clipboard');
      return;
    }
    read.then(
      (text) => {
        const m = view.state.selection.main;
        view.dispatch({
          changes: { from: m.from, to: m.to, insert: text },
          selection: EditorSelection.cursor(m.from + text.length),
          userEvent: 'input.paste',
        });
      },
      (e) => console.warn('[EditorContextMenu] Paste: clipboard read failed:', e),
    );
  };
  const selectAll = () => view.dispatch({ selection: EditorSelection.single(0, view.state.doc.length) });

  const left = Math.min(menu.x, window.innerWidth - 192);
  const top = Math.min(menu.y, window.innerHeight - 152);
  const item = (label: string, hint: string, enabled: boolean, action: () => void) => (
    <button
      type="button"
      class="vq-menu-item"
      disabled={!enabled}
      onMouseDown={(e) => e.preventDefault()}
      onClick={run(action)}
      style={{
        display: 'flex', justifyContent: 'space-between', width: '100%', padding: '4px 10px', border: 'none',
        background: 'transparent', color: enabled ? 'var(--text-primary)' : 'var(--text-muted)', fontSize: '12px',
        cursor: enabled ? 'pointer' : 'default', textAlign: 'left',
      }}
    >
      <span>{label}</span>
      <span style={{ color: 'var(--text-muted)', marginLeft: '16px' }}>{hint}</span>
    </button>
  );
  return (
    <div
      ref={boxRef}
      role="menu"
      class="vq-editor-menu"
      style={{
        position: 'fixed', left: `${left}px`, top: `${top}px`, minWidth: '188px', zIndex: 200, padding: '4px 0',
        background: 'var(--bg-card)', border: '1px solid var(--border)', borderRadius: '6px', boxShadow: '0 6px 20px rgba(0,0,0,0.4)',
      }}
    >
      {item('Vystrihnúť', 'Ctrl+X', menu.hasSelection, cut)}
      {item('Kopírovať', 'Ctrl+C', menu.hasSelection, copy)}
      {item('Prilepiť', 'Ctrl+V', true, paste)}
      <div style={{ height: '1px', margin: '4px 0', background: 'var(--border)' }} />
      {item('Vybrať všetko', 'Ctrl+A', true, selectAll)}
    </div>
  );
}
