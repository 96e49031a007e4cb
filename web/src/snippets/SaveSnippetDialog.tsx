// "Save as Snippet": a new user snippet from the editor's selection or from
// scratch, stored before the dialog closes.
import { useEffect, useRef, useState } from 'preact/hooks';
import { snippetTriggerOwner, type Snippet } from '../core/snippets';
import { useLang } from '../i18n';
import { extraText } from '../i18n/extra-texts';
import { buttonStyle, fieldStyle, panelStyle, plainButton, titleStyle } from './styles';
import { useDragPosition } from '../base/useDragPosition';
import { loadUserSnippets, newSnippetId, saveUserSnippets } from './storage';

export interface SaveSnippetDialogProps {
  initialCode: string;
  suggestedTrigger: string;
  onSave(snippet: Snippet): void;
  onClose(): void;
}

const WIDTH = 480;

/** What the trigger field keeps of a change: lower case, no blanks, at most 20 characters. */
export const cleanTrigger = (v: string): string => v.toLowerCase().replace(/\s/g, '').slice(0, 20);

export function SaveSnippetDialog(props: SaveSnippetDialogProps) {
  const { t, lang } = useLang();
  const [name, setName] = useState('');
  const [category, setCategory] = useState('custom');
  const [dialect, setDialect] = useState('any');
  const [description, setDescription] = useState('');
  const [trigger, setTrigger] = useState(cleanTrigger(props.suggestedTrigger));
  const [code, setCode] = useState(props.initialCode);
  const [error, setError] = useState<string | null>(null);
  const { pos, titleProps } = useDragPosition(() => ({ x: Math.max(0, window.innerWidth / 2 - WIDTH / 2), y: 80 }));
  const nameRef = useRef<HTMLInputElement>(null);
  const closeRef = useRef(props.onClose);
  closeRef.current = props.onClose;

  useEffect(() => {
    nameRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      closeRef.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  const save = () => {
    if (name.trim() === '') return setError('Name is required.');
    if (code.trim() === '') return setError('Code cannot be empty.');
    const trig = trigger.trim().toLowerCase();
    const stored = loadUserSnippets();
    const other = snippetTriggerOwner(trig, stored);
    if (other) {
      return setError(`Trigger "${trig}" is already used by "${other.name}". Choose a different trigger or clear the field.`);
    }
    const now = Date.now();
    const snippet: Snippet = {
      id: newSnippetId(now),
      name: name.trim(),
      description: description.trim(),
      category,
      dialect,
      code: code.trim(),
      diagram: null,
      trigger: trig === '' ? null : trig,
      builtin: false,
      createdAt: now,
    };
    // The dialog keeps its fields when the snippet could not be stored.
    if (!saveUserSnippets([...stored, snippet])) return setError(extraText(lang, 'snippetStoreFailed'));
    props.onSave(snippet);
    props.onClose();
  };

  const label = (text: string, note?: string) => (
    <span style={{ color: 'var(--text-secondary)' }}>
      {text}
      {note && <span style={{ color: 'var(--text-muted)', fontSize: '10px' }}>{note}</span>}
    </span>
  );
  const column = { display: 'flex', flexDirection: 'column' as const, gap: '2px', flex: 1 };

  return (
    <div
      class="vq-snippet-save"
      role="dialog"
      style={{ ...panelStyle, left: `${pos.x}px`, top: `${pos.y}px`, width: `${WIDTH}px`, maxHeight: '90vh', zIndex: 91 }}
    >
      <div {...titleProps} style={titleStyle}>
        <span style={{ flex: 1 }}>📎 Save as Snippet</span>
        <button type="button" data-action="close" onClick={() => props.onClose()} style={plainButton}>
          ✕
        </button>
      </div>
      <div style={{ flex: 1, minHeight: 0, overflowY: 'auto', padding: '10px', display: 'flex', flexDirection: 'column', gap: '8px' }}>
        <label style={column}>
          {label('Name *')}
          <input
            ref={nameRef}
            data-field="name"
            value={name}
            placeholder="e.g. G71 OD Roughing — standard"
            onInput={(e) => {
              setName(e.currentTarget.value);
              setError(null);
            }}
            style={fieldStyle}
          />
        </label>
        <div style={{ display: 'flex', gap: '8px' }}>
          <label style={column}>
            {label('Category')}
            <select data-field="category" value={category} onChange={(e) => setCategory(e.currentTarget.value)} style={fieldStyle}>
              <option value="custom">My Snippets</option>
              <option value="fanuc-cycles">Fanuc Canned Cycles</option>
              <option value="siemens-cycles">Siemens 840D Cycles</option>
              <option value="templates">General Templates</option>
            </select>
          </label>
          <label style={column}>
            {label('Dialect')}
            <select data-field="dialect" value={dialect} onChange={(e) => setDialect(e.currentTarget.value)} style={fieldStyle}>
              <option value="any">Any / Universal</option>
              <option value="fanuc">Fanuc</option>
              <option value="siemens">Siemens 840D</option>
            </select>
          </label>
        </div>
        <label style={column}>
          {label('Tab trigger ', '(optional — type this word + Tab to expand)')}
          <input
            data-field="trigger"
            value={trigger}
            maxLength={20}
            placeholder="e.g. g71, cycle95, header"
            onInput={(e) => {
              const v = cleanTrigger(e.currentTarget.value);
              e.currentTarget.value = v;
              setTrigger(v);
              setError(null);
            }}
            style={fieldStyle}
          />
        </label>
        <label style={column}>
          {label('Description ', '(optional)')}
          <textarea
            data-field="description"
            rows={2}
            value={description}
            placeholder="Short description of when to use this snippet…"
            onInput={(e) => setDescription(e.currentTarget.value)}
            style={{ ...fieldStyle, resize: 'vertical' }}
          />
        </label>
        <label style={column}>
          {label('Code * ', 'use {{name}} for placeholders')}
          <textarea
            data-field="code"
            rows={8}
            spellcheck={false}
            value={code}
            placeholder={t('snippetCodePlaceholder')}
            onInput={(e) => {
              setCode(e.currentTarget.value);
              setError(null);
            }}
            style={{ ...fieldStyle, fontFamily: 'monospace', fontSize: '11px', lineHeight: '18px', resize: 'vertical' }}
          />
        </label>
        {error !== null && (
          <div class="vq-snippet-save-error" role="alert" style={{ color: '#f87171' }}>
            {error}
          </div>
        )}
      </div>
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: '6px', padding: '8px', borderTop: '1px solid var(--border)' }}>
        <button type="button" data-action="cancel" onClick={() => props.onClose()} style={buttonStyle()}>
          Cancel
        </button>
        <button type="button" data-action="save" onClick={save} style={buttonStyle(true)}>
          Save Snippet
        </button>
      </div>
    </div>
  );
}
