// The snippet library: search, categories, the cards, insertion through the
// fill-in form, saving, deleting, export and import of the user snippets.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { importUserSnippets, placeholderNames, type Snippet } from '../core/snippets';
import { fillPlaceholders, useLang, type TextKey } from '../i18n';
import { extraText } from '../i18n/extra-texts';
import { downloadText } from '../base/files';
import { buttonStyle, fieldStyle, panelStyle, plainButton, titleStyle } from './styles';
import { useDragPosition } from '../base/useDragPosition';
import { FillPlaceholdersDialog } from './FillPlaceholdersDialog';
import { SaveSnippetDialog } from './SaveSnippetDialog';
import { SnippetCard } from './SnippetCard';
import {
  SNIPPET_CATEGORIES, allSnippets, exportFileName, filterSnippets, loadUserSnippets, saveUserSnippets,
  type SnippetCategory,
} from './storage';

export interface SnippetLibraryProps {
  onInsert(code: string): void;
  onClose(): void;
  selectedCode?: string | null;
}

const STATUS_MS = 4000;
const CATEGORY_KEYS: Record<SnippetCategory, TextKey> = {
  all: 'snippetCatAll',
  'fanuc-cycles': 'snippetCatFanuc',
  'siemens-cycles': 'snippetCatSiemens',
  templates: 'snippetCatTemplates',
  custom: 'snippetCatCustom',
};

export function SnippetLibrary(props: SnippetLibraryProps) {
  const { t, lang } = useLang();
  const tx = t;
  const [list, setList] = useState<Snippet[]>(() => allSnippets());
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState<SnippetCategory>('all');
  const [openId, setOpenId] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatusText] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [filling, setFilling] = useState<Snippet | null>(null);
  const statusTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const { pos, titleProps } = useDragPosition(() => ({ x: 20, y: 60 }));

  useEffect(() => () => {
    if (statusTimer.current) clearTimeout(statusTimer.current);
  }, []);
  const setStatus = (text: string | null) => {
    setStatusText(text);
    if (statusTimer.current) clearTimeout(statusTimer.current);
    if (text !== null) statusTimer.current = setTimeout(() => setStatusText(null), STATUS_MS);
  };
  const reload = () => setList(allSnippets());
  const storeFailed = () => extraText(lang, 'snippetStoreFailed');

  const shown = useMemo(() => filterSnippets(list, category, search), [list, category, search]);
  const selected = props.selectedCode ?? '';

  const insert = (s: Snippet) => {
    if (placeholderNames(s.code).length > 0) setFilling(s);
    else props.onInsert(s.code);
  };

  const remove = (s: Snippet) => {
    if (!window.confirm(fillPlaceholders(tx('snippetDeleteConfirm'), { name: s.name }))) return;
    const stored = loadUserSnippets();
    if (!saveUserSnippets(stored.filter((u) => u.id !== s.id))) {
      setError(storeFailed());
      return;
    }
    if (openId === s.id) setOpenId(null);
    reload();
  };

  const exportAll = () => {
    downloadText(JSON.stringify(loadUserSnippets(), null, 2), exportFileName(new Date()), 'application/json');
  };

  const onFile = async (e: Event) => {
    const input = e.currentTarget as HTMLInputElement;
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    const fail = (text: string) => {
      setError(text);
      setStatus(null);
    };
    let parsed: unknown;
    try {
      parsed = JSON.parse(await file.text());
    } catch (err) {
      return fail(err instanceof Error ? err.message : String(err));
    }
    const r = importUserSnippets(loadUserSnippets(), parsed);
    if ('error' in r) return fail(r.error);
    if (r.imported > 0 && !saveUserSnippets(r.list)) return fail(storeFailed());
    setError(null);
    // Each reason a skipped entry had, with its own count.
    const skipped =
      (r.skippedDuplicate > 0 ? fillPlaceholders(tx('snippetSkipped'), { skipped: r.skippedDuplicate }) : '') +
      (r.skippedIncomplete > 0 ? fillPlaceholders(extraText(lang, 'snippetSkippedIncomplete'), { count: r.skippedIncomplete }) : '') +
      (r.skippedTrigger > 0 ? fillPlaceholders(extraText(lang, 'snippetSkippedTrigger'), { count: r.skippedTrigger }) : '');
    setStatus(fillPlaceholders(tx('snippetImported'), { imported: r.imported, skipped }));
    reload();
  };

  const catButton = (c: SnippetCategory) => (
    <button
      key={c}
      type="button"
      data-category={c}
      aria-pressed={category === c}
      onClick={() => setCategory(c)}
      style={{
        ...buttonStyle(category === c), padding: '2px 6px', fontSize: '11px',
      }}
    >
      {tx(CATEGORY_KEYS[c])}
    </button>
  );

  return (
    <>
      <div
        class="vq-snippet-library"
        data-panel="snippets"
        style={{ ...panelStyle, left: `${pos.x}px`, top: `${pos.y}px`, width: '420px', maxHeight: '92vh', zIndex: 80 }}
      >
        <div {...titleProps} style={titleStyle}>
          <span style={{ flex: 1 }}>{tx('snippetLibraryTitle')}</span>
          <button type="button" data-action="close" onClick={() => props.onClose()} style={plainButton}>
            ✕
          </button>
        </div>
        <div style={{ padding: '8px', display: 'flex', flexDirection: 'column', gap: '6px', borderBottom: '1px solid var(--border)' }}>
          <input
            data-field="search"
            value={search}
            placeholder={tx('snippetSearch')}
            onInput={(e) => setSearch(e.currentTarget.value)}
            style={fieldStyle}
          />
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: '4px' }}>{SNIPPET_CATEGORIES.map(catButton)}</div>
        </div>
        <div class="vq-snippet-list" style={{ flex: 1, minHeight: 0, overflowY: 'auto', padding: '6px 8px', display: 'flex', flexDirection: 'column', gap: '4px' }}>
          {shown.length === 0 ? (
            <div class="vq-snippet-empty" style={{ color: 'var(--text-muted)', padding: '12px', textAlign: 'center' }}>
              {tx(search.trim() !== '' ? 'snippetNoMatch' : 'snippetNoCategory')}
            </div>
          ) : (
            shown.map((s) => (
              <SnippetCard
                key={s.id}
                snippet={s}
                expanded={openId === s.id}
                onToggle={() => setOpenId((cur) => (cur === s.id ? null : s.id))}
                onInsert={() => insert(s)}
                onDelete={() => remove(s)}
              />
            ))
          )}
        </div>
        {error !== null && (
          <div class="vq-snippet-error" role="alert" style={{ padding: '4px 8px', color: '#f87171' }}>
            {error}
          </div>
        )}
        {status !== null && (
          <div class="vq-snippet-status" role="status" style={{ padding: '4px 8px', color: '#4ade80' }}>
            {status}
          </div>
        )}
        <div style={{ display: 'flex', gap: '4px', padding: '8px', borderTop: '1px solid var(--border)' }}>
          <button
            type="button"
            data-action="save-selection"
            disabled={selected.trim() === ''}
            title={tx(selected.trim() !== '' ? 'snippetNewTitle' : 'snippetSaveSelectionTitle')}
            onClick={() => setSaving(true)}
            style={buttonStyle()}
          >
            {tx('snippetSaveSelection')}
          </button>
          <button type="button" data-action="new" title={tx('snippetNewTitle')} onClick={() => setSaving(true)} style={buttonStyle()}>
            {tx('snippetNewBlank')}
          </button>
          <span style={{ flex: 1 }} />
          <button type="button" data-action="export" title={tx('snippetExportTitle')} onClick={exportAll} style={buttonStyle()}>
            {tx('snippetExport')}
          </button>
          <button type="button" data-action="import" title={tx('snippetImportTitle')} onClick={() => fileRef.current?.click()} style={buttonStyle()}>
            {tx('snippetImport')}
          </button>
          <input ref={fileRef} type="file" accept=".json" data-field="import-file" onChange={onFile} style={{ display: 'none' }} />
        </div>
      </div>
      {saving && (
        <SaveSnippetDialog
          initialCode={selected}
          suggestedTrigger=""
          onSave={() => reload()}
          onClose={() => setSaving(false)}
        />
      )}
      {filling && (
        <FillPlaceholdersDialog
          snippetName={filling.name}
          code={filling.code}
          placeholderMeta={filling.placeholderMeta ?? null}
          onConfirm={(code) => {
            setFilling(null);
            props.onInsert(code);
          }}
          onCancel={() => setFilling(null)}
        />
      )}
    </>
  );
}
