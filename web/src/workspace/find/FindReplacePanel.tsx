// The find and replace panel: a floating box over the main window that
// searches K1, K2 or both, steps through the matches across the channels and
// replaces one match or all of them. The expressions run in a worker (see
// runner.ts); the panel only keeps the lists and the cursor.
import type { JSX } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useDragPosition } from '../../base/useDragPosition';
import { fillPlaceholders, useLang } from '../../i18n';
import { readFindOptions, writeFindOptions } from './options';
import { MATCH_LIMIT } from './protocol';
import { SearchRunner } from './runner';
import { searchNoteText, type SearchNote } from './notes';
import {
  START_CURSOR, checkSearchPattern, clampIndex, counterText, currentChannel, matchTotal, scrollOffsetFor, stepCursor,
  type ChannelKey, type MatchCursor, type SearchOptions, type SearchScope, type TextMatch,
} from './search';

/** What the panel needs of a channel's editor. Offsets are the editor's own string indices. */
export interface FindField {
  focus(): void;
  setSelection(from: number, to: number): void;
  scrollTop(): number;
  setScrollTop(top: number): void;
  /** Visible height in pixels. */
  height(): number;
}

export interface FieldRef {
  readonly current: FindField | null;
}

export interface FindReplacePanelProps {
  showReplace: boolean;
  k1Ref: FieldRef;
  k2Ref: FieldRef;
  k1Code: string;
  k2Code: string;
  is2ch: boolean;
  onChangeK1(text: string): void;
  onChangeK2(text: string): void;
  onClose(): void;
}

const WIDTH = 520;
const STATUS_MS = 4000;
const RED = '#ef4444';

/** `field` scrolled so that `match` is in view, nothing selected. */
export function scrollFieldToMatch(field: FindField, text: string, match: TextMatch): void {
  const top = scrollOffsetFor(text, match, field.height(), field.scrollTop());
  if (top !== null) field.setScrollTop(top);
}

interface Lists {
  k1: TextMatch[];
  k2: TextMatch[];
  /** What the lists were searched for; until it is what the panel holds now a search is on its way. */
  key: SearchKey | null;
  note: SearchNote | null;
}

interface SearchKey {
  pattern: string;
  k1: string;
  k2: string | null;
}

const NO_LISTS: Lists = { k1: [], k2: [], key: null, note: null };

// Texts are compared as they stand: the same text is the same string, so
// the check costs nothing while a long program is being typed in.
const sameKey = (a: SearchKey | null, b: SearchKey) => !!a && a.pattern === b.pattern && a.k1 === b.k1 && a.k2 === b.k2;

export function FindReplacePanel(props: FindReplacePanelProps) {
  const { t, lang } = useLang();
  const text = t;
  const { is2ch, k1Code, k2Code } = props;
  const propsRef = useRef(props);
  propsRef.current = props;

  const [query, setQuery] = useState('');
  const [replacement, setReplacement] = useState('');
  const [options, setOptionsState] = useState<SearchOptions>(readFindOptions);
  const setOptions = (next: SearchOptions) => {
    writeFindOptions(next);
    setOptionsState(next);
  };
  const [cursor, setCursor] = useState<MatchCursor>(START_CURSOR);
  const [lists, setLists] = useState<Lists>(NO_LISTS);
  const [status, setStatus] = useState<string | null>(null);
  const statusTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const { pos, titleProps } = useDragPosition(() => ({ x: Math.max(20, window.innerWidth / 2 - WIDTH / 2), y: 80 }));
  const [busy, setBusy] = useState(false);
  const queryRef = useRef<HTMLInputElement>(null);

  const runner = useMemo(() => new SearchRunner(), []);
  useEffect(() => () => {
    runner.dispose();
    if (statusTimer.current) clearTimeout(statusTimer.current);
  }, [runner]);

  const scope: SearchScope = is2ch ? options.scope : 'k1';
  const check = useMemo(() => checkSearchPattern(query, options), [query, options.caseSensitive, options.useRegex, options.wholeWord, options.wordEnd]);
  const valid = check.error === null;
  const searchable = valid && check.pattern !== null;
  const texts: (string | null)[] = [k1Code, is2ch ? k2Code : null];
  const patternKey = JSON.stringify([query, options.caseSensitive, options.useRegex, options.wholeWord, options.wordEnd]);
  const searchKey: SearchKey = { pattern: patternKey, k1: k1Code, k2: texts[1] };
  const pending = searchable && !sameKey(lists.key, searchKey);
  const shown = searchable ? lists : NO_LISTS;
  const n1 = shown.k1.length;
  const n2 = shown.k2.length;
  const total = matchTotal(scope, n1, n2);

  // ---- searching -------------------------------------------------------------------------------
  useEffect(() => {
    if (!searchable) {
      setLists(NO_LISTS);
      return;
    }
    let live = true;
    const key = searchKey;
    runner.run({ kind: 'find', texts, query, options, limit: MATCH_LIMIT }, 'find').then((outcome) => {
      if (!live) return;
      if (outcome.status === 'done' && outcome.reply.kind === 'find') {
        const [a, b] = outcome.reply.lists;
        const capped = !!a?.capped || !!b?.capped;
        setLists({ k1: a?.matches ?? [], k2: b?.matches ?? [], key, note: capped ? 'capped' : null });
      } else if (outcome.status === 'timeout') {
        setLists({ k1: [], k2: [], key, note: 'timeout' });
      } else if (outcome.status === 'failed') {
        console.error('[find] search failed:', outcome.error);
        setLists({ k1: [], k2: [], key, note: null });
      }
    });
    return () => {
      live = false;
    };
  }, [patternKey, k1Code, texts[1], searchable]);

  // Each index stays inside its new list.
  useEffect(() => {
    setCursor((c) => {
      const k1 = clampIndex(c.k1, n1);
      const k2 = clampIndex(c.k2, n2);
      return k1 === c.k1 && k2 === c.k2 ? c : { ...c, k1, k2 };
    });
  }, [shown]);

  // The fields follow the current matches, without selecting them.
  useEffect(() => {
    if (!valid || pending) return;
    const p = propsRef.current;
    const m1 = shown.k1[cursor.k1];
    const m2 = shown.k2[cursor.k2];
    if (scope !== 'k2' && m1 && p.k1Ref.current) scrollFieldToMatch(p.k1Ref.current, p.k1Code, m1);
    if (scope !== 'k1' && is2ch && m2 && p.k2Ref.current) scrollFieldToMatch(p.k2Ref.current, p.k2Code, m2);
  }, [cursor, shown, scope, valid, pending]);

  // ---- moving and replacing ----------------------------------------------------------------------
  const activeChannel: ChannelKey = currentChannel(scope, cursor, n1, n2);
  const moveBy = (dir: 1 | -1) => {
    if (total === 0 || pending) return;
    const next = stepCursor(scope, cursor, dir, n1, n2);
    setCursor(next);
    const channel = currentChannel(scope, next, n1, n2);
    const match = (channel === 'k1' ? shown.k1 : shown.k2)[next[channel]];
    if (!match) return;
    requestAnimationFrame(() => {
      const p = propsRef.current;
      const field = (channel === 'k1' ? p.k1Ref : p.k2Ref).current;
      if (!field) return;
      field.focus();
      field.setSelection(match.start, match.end);
      scrollFieldToMatch(field, channel === 'k1' ? p.k1Code : p.k2Code, match);
    });
  };
  const moveRef = useRef(moveBy);
  moveRef.current = moveBy;

  const showStatus = (s: string) => {
    setStatus(s);
    if (statusTimer.current) clearTimeout(statusTimer.current);
    statusTimer.current = setTimeout(() => setStatus(null), STATUS_MS);
  };

  const canReplace = searchable && total > 0 && !pending && !busy;

  const replaceCurrent = async () => {
    if (!canReplace) return;
    const channel = activeChannel;
    const match = (channel === 'k1' ? shown.k1 : shown.k2)[cursor[channel]];
    const before = channel === 'k1' ? k1Code : k2Code;
    if (!match) return;
    setBusy(true);
    const outcome = await runner.run({ kind: 'replaceOne', text: before, match, replacement, query, options });
    setBusy(false);
    const p = propsRef.current;
    if (outcome.status === 'timeout') return showStatus(searchNoteText(lang, 'replaceTimeout'));
    if (outcome.status !== 'done' || outcome.reply.kind !== 'replaceOne') return;
    // A text edited meanwhile is not overwritten with one made from the old text.
    if ((channel === 'k1' ? p.k1Code : p.k2Code) !== before) return;
    if (outcome.reply.text !== before) (channel === 'k1' ? p.onChangeK1 : p.onChangeK2)(outcome.reply.text);
  };

  const replaceAll = async () => {
    if (!canReplace) return;
    const inK1 = scope !== 'k2' && n1 > 0 ? k1Code : null;
    const inK2 = is2ch && scope !== 'k1' && n2 > 0 ? k2Code : null;
    setBusy(true);
    const outcome = await runner.run({ kind: 'replaceAll', texts: [inK1, inK2], query, replacement, options });
    setBusy(false);
    if (outcome.status === 'timeout') return showStatus(searchNoteText(lang, 'replaceTimeout'));
    if (outcome.status !== 'done' || outcome.reply.kind !== 'replaceAll') return;
    const p = propsRef.current;
    const [r1, r2] = outcome.reply.results;
    let c1 = 0;
    let c2 = 0;
    if (r1 && p.k1Code === inK1) {
      c1 = r1.count;
      if (r1.text !== inK1) p.onChangeK1(r1.text);
    }
    if (r2 && p.k2Code === inK2) {
      c2 = r2.count;
      if (r2.text !== inK2) p.onChangeK2(r2.text);
    }
    setCursor((c) => ({ ...c, k1: 0, k2: 0 }));
    const n = c1 + c2;
    showStatus(scope === 'both' && is2ch ? fillPlaceholders(t('replacedCount'), { n, k1: c1, k2: c2 }) : String(n));
  };

  // ---- keys ---------------------------------------------------------------------------------------
  // Enter and Escape belong to the panel wherever the focus is, so no line
  // break reaches an editor while the panel is open.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.isComposing) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        propsRef.current.onClose();
      } else if (e.key === 'Enter') {
        e.preventDefault();
        e.stopPropagation();
        moveRef.current(e.shiftKey ? -1 : 1);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  useEffect(() => {
    queryRef.current?.focus();
  }, []);

  // ---- layout ---------------------------------------------------------------------------------------
  const red = query !== '' && (!valid || (searchable && !pending && total === 0));
  const counter = counterText(query, scope, is2ch, cursor, n1, n2, text('noMatches'));
  const note = searchable && shown.note ? searchNoteText(lang, shown.note) : null;

  const toggle = (label: string, title: string, on: boolean, flip: () => void, name: string) => (
    <button type="button" data-option={name} title={title} aria-pressed={on} onClick={flip} style={toggleStyle(on)}>
      {label}
    </button>
  );
  const scopeButton = (value: SearchScope, label: string) => (
    <button
      type="button"
      data-scope={value}
      aria-pressed={options.scope === value}
      onClick={() => setOptions({ ...options, scope: value })}
      style={toggleStyle(options.scope === value)}
    >
      {label}
    </button>
  );

  return (
    <div
      class="vq-find-panel"
      role="dialog"
      style={{
        position: 'fixed', left: `${pos.x}px`, top: `${pos.y}px`, width: `${WIDTH}px`, zIndex: 70,
        background: 'var(--bg-card)', border: '1px solid var(--border)', borderRadius: '6px',
        boxShadow: '0 8px 24px rgba(0,0,0,0.45)', fontSize: '12px', color: 'var(--text-primary)',
      }}
    >
      <div
        class="vq-find-title"
        {...titleProps}
        style={{ display: 'flex', alignItems: 'center', padding: '5px 8px', borderBottom: '1px solid var(--border)', cursor: 'move', userSelect: 'none', fontWeight: 700 }}
      >
        <span style={{ flex: 1 }}>{text('findTitle')}</span>
        <button type="button" data-action="close" onClick={() => props.onClose()} style={{ ...plainButton, fontSize: '13px' }}>
          ✕
        </button>
      </div>
      <div style={{ padding: '8px', display: 'flex', flexDirection: 'column', gap: '6px' }}>
        {is2ch && (
          <div class="vq-find-scope" style={{ display: 'flex', alignItems: 'center', gap: '4px' }}>
            <span style={{ color: 'var(--text-secondary)' }}>{`${text('channelLabel')}:`}</span>
            {scopeButton('k1', text('k1Name'))}
            {scopeButton('k2', text('k2Name'))}
            {scopeButton('both', `${text('k1Name')} + ${text('k2Name')}`)}
          </div>
        )}
        <div style={{ display: 'flex', alignItems: 'center', gap: '4px' }}>
          <input
            ref={queryRef}
            class="vq-find-query"
            type="text"
            value={query}
            placeholder={text('findPlaceholder')}
            spellcheck={false}
            onInput={(e) => {
              setQuery((e.target as HTMLInputElement).value);
              setCursor(START_CURSOR);
            }}
            style={{ ...fieldStyle, borderColor: red ? RED : 'var(--border)', color: red ? RED : 'var(--text-primary)' }}
          />
          {toggle('Aa', text('caseSensitiveTitle'), options.caseSensitive, () => setOptions({ ...options, caseSensitive: !options.caseSensitive }), 'caseSensitive')}
          {toggle('W', text('wholeWordTitle'), options.wholeWord, () => setOptions({ ...options, wholeWord: !options.wholeWord, wordEnd: false }), 'wholeWord')}
          {toggle('*W', text('wordEndTitle'), options.wordEnd, () => setOptions({ ...options, wordEnd: !options.wordEnd, wholeWord: false }), 'wordEnd')}
          {toggle('.*', text('regexModeTitle'), options.useRegex, () => setOptions({ ...options, useRegex: !options.useRegex }), 'useRegex')}
          <span class="vq-find-counter" style={{ minWidth: '84px', textAlign: 'center', fontFamily: 'monospace', whiteSpace: 'nowrap', color: red ? RED : 'var(--text-secondary)' }}>
            {counter}
          </span>
          <button type="button" data-action="prev" title="Previous (Shift+Enter)" disabled={total === 0} onClick={() => moveBy(-1)} style={navStyle(total === 0)}>
            ▲
          </button>
          <button type="button" data-action="next" title="Next (Enter)" disabled={total === 0} onClick={() => moveBy(1)} style={navStyle(total === 0)}>
            ▼
          </button>
        </div>
        {query !== '' && !valid && (
          <div class="vq-find-invalid" style={{ color: RED, fontSize: '11px' }}>
            {text('invalidRegex')}
          </div>
        )}
        {note && (
          <div class="vq-find-note" role="status" style={{ color: 'var(--yellow)', fontSize: '11px' }}>
            {note}
          </div>
        )}
        {props.showReplace && (
          <div style={{ display: 'flex', alignItems: 'center', gap: '4px' }}>
            <input
              class="vq-find-replacement"
              type="text"
              value={replacement}
              placeholder={text('replacePlaceholder')}
              spellcheck={false}
              onInput={(e) => setReplacement((e.target as HTMLInputElement).value)}
              style={fieldStyle}
            />
            <button type="button" data-action="replace" disabled={!canReplace} onClick={() => void replaceCurrent()} style={navStyle(!canReplace)}>
              {text('replaceCurrent')}
            </button>
            <button type="button" data-action="replace-all" disabled={!canReplace} onClick={() => void replaceAll()} style={navStyle(!canReplace)}>
              {text('replaceAll')}
            </button>
          </div>
        )}
        {status !== null && (
          <div class="vq-find-status" role="status" style={{ color: 'var(--green)', fontSize: '11px' }}>
            {status}
          </div>
        )}
      </div>
    </div>
  );
}

const plainButton: JSX.CSSProperties = { background: 'transparent', border: 'none', color: 'var(--text-secondary)', cursor: 'pointer', padding: '0 4px' };

const fieldStyle: JSX.CSSProperties = {
  flex: 1, minWidth: 0, padding: '4px 6px', fontSize: '12px', fontFamily: 'monospace',
  background: 'var(--bg-secondary)', color: 'var(--text-primary)', border: '1px solid var(--border)', borderRadius: '4px', outline: 'none',
};

const toggleStyle = (on: boolean): JSX.CSSProperties => ({
  padding: '3px 6px', fontSize: '11px', fontFamily: 'monospace', cursor: 'pointer', borderRadius: '4px',
  background: on ? 'var(--accent)' : 'transparent', color: on ? '#fff' : 'var(--text-secondary)',
  border: `1px solid ${on ? 'var(--accent)' : 'var(--border)'}`,
});

const navStyle = (disabled: boolean): JSX.CSSProperties => ({
  padding: '3px 8px', fontSize: '11px', borderRadius: '4px', border: '1px solid var(--border)',
  background: 'transparent', color: disabled ? 'var(--text-muted)' : 'var(--text-primary)', cursor: disabled ? 'default' : 'pointer',
  whiteSpace: 'nowrap',
});
