// One entry of the library: its header with trigger, dialect and insert, and
// when opened its drawing, description, code and footer.
import type { Snippet } from '../core/snippets';
import { useLang, type TextKey } from '../i18n';
import { buttonStyle } from './styles';
import { diagramSrc } from './storage';

export interface SnippetCardProps {
  snippet: Snippet;
  expanded: boolean;
  onToggle(): void;
  onInsert(): void;
  onDelete(): void;
}

const BLUE = '#60a5fa';
const PURPLE = '#c084fc';
const GREEN = '#4ade80';

const CATEGORY: Record<string, [TextKey, string]> = {
  'fanuc-cycles': ['snippetCatFanuc', BLUE],
  'siemens-cycles': ['snippetCatSiemens', PURPLE],
  templates: ['snippetCatTemplates', GREEN],
  custom: ['snippetCatCustom', '#00E5FF'],
};

const badge = (color: string) => ({
  fontSize: '10px', padding: '0 5px', borderRadius: '3px', border: `1px solid ${color}`, color, whiteSpace: 'nowrap' as const,
});

export function SnippetCard({ snippet, expanded, onToggle, onInsert, onDelete }: SnippetCardProps) {
  const { t } = useLang();
  const tx = t;
  const dialect = snippet.dialect;
  const dialectBadge =
    dialect === 'fanuc' ? ['Fanuc', BLUE] : dialect === 'siemens' ? ['Siemens', PURPLE] : dialect === 'any' ? [tx('snippetUniversal'), 'var(--text-secondary)'] : [dialect, 'var(--text-secondary)'];
  const cat = CATEGORY[snippet.category];
  const insert = (
    <button
      type="button"
      data-action="insert"
      onClick={(e) => {
        e.stopPropagation();
        onInsert();
      }}
      style={{ ...buttonStyle(true), padding: '1px 8px', fontSize: '11px' }}
    >
      {tx('snippetInsert')}
    </button>
  );
  return (
    <div class="vq-snippet-card" data-snippet-id={snippet.id} style={{ border: '1px solid var(--border)', borderRadius: '4px', background: 'var(--bg-secondary)' }}>
      <div
        class="vq-snippet-card-head"
        onClick={onToggle}
        style={{ display: 'flex', alignItems: 'center', gap: '6px', padding: '5px 6px', cursor: 'pointer' }}
      >
        <span style={{ color: 'var(--text-muted)' }}>{expanded ? '▾' : '▸'}</span>
        <span class="vq-snippet-name" style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
          {snippet.name}
        </span>
        {snippet.trigger && (
          <span class="vq-snippet-trigger" title={tx('snippetTabTrigger')} style={{ ...badge('var(--text-muted)'), fontFamily: 'monospace' }}>
            {`${snippet.trigger}⇥`}
          </span>
        )}
        <span style={badge(dialectBadge[1])}>{dialectBadge[0]}</span>
        {insert}
      </div>
      {expanded && (
        <div style={{ padding: '6px', borderTop: '1px solid var(--border)', display: 'flex', flexDirection: 'column', gap: '6px' }}>
          {snippet.diagram && (
            <img class="vq-snippet-diagram" alt="" src={diagramSrc(snippet.diagram)} style={{ width: '100%', maxWidth: '340px', alignSelf: 'center' }} />
          )}
          {snippet.description && <div style={{ color: 'var(--text-secondary)', lineHeight: 1.4 }}>{snippet.description}</div>}
          <div style={{ color: 'var(--text-muted)', fontSize: '10px' }}>{tx('snippetCodeLabel')}</div>
          <pre
            class="vq-snippet-code"
            style={{ margin: 0, padding: '6px', maxHeight: '180px', overflow: 'auto', fontFamily: 'monospace', fontSize: '11px', background: 'var(--bg-primary)', borderRadius: '3px' }}
          >
            {snippet.code}
          </pre>
          <div style={{ display: 'flex', alignItems: 'center', gap: '6px' }}>
            {cat ? <span style={badge(cat[1])}>{tx(cat[0])}</span> : <span style={badge('var(--text-secondary)')}>{snippet.category}</span>}
            {snippet.builtin && <span style={badge('var(--text-muted)')}>{tx('snippetBuiltin')}</span>}
            <span style={{ flex: 1 }} />
            {!snippet.builtin && (
              <button type="button" data-action="delete" onClick={onDelete} style={{ ...buttonStyle(), color: '#f87171', padding: '1px 8px', fontSize: '11px' }}>
                {tx('snippetDelete')}
              </button>
            )}
            <button type="button" data-action="insert-at-cursor" onClick={onInsert} style={{ ...buttonStyle(true), padding: '1px 8px', fontSize: '11px' }}>
              {tx('snippetInsertAtCursor')}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
