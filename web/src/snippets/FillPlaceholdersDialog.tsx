// The fill-in form of a snippet with placeholders: one field per placeholder
// name, formatted as the snippet's settings say, the result handed on.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { fillSnippetPlaceholders, placeholderNames, type PlaceholderMeta } from '../core/snippets';
import { buttonStyle, fieldStyle, panelStyle, plainButton, titleStyle } from './styles';
import { useDragPosition } from '../base/useDragPosition';

export interface FillPlaceholdersDialogProps {
  snippetName: string;
  code: string;
  placeholderMeta?: Record<string, PlaceholderMeta> | null;
  onConfirm(code: string): void;
  onCancel(): void;
}

const WIDTH = 400;

/** The meta's label, else the name with blanks for "_" and its first character upper-cased. */
export function placeholderLabel(name: string, meta?: PlaceholderMeta): string {
  if (meta?.label) return meta.label;
  const s = name.replace(/_/g, ' ');
  return s.charAt(0).toUpperCase() + s.slice(1);
}

export function startValue(meta?: PlaceholderMeta): string {
  if (meta?.inputType === 'checkbox') return meta.checkedValue ?? '';
  if (meta?.inputType === 'select') return meta.defaultValue ?? meta.options?.[0]?.value ?? '';
  return '';
}

export function FillPlaceholdersDialog(props: FillPlaceholdersDialogProps) {
  const names = useMemo(() => placeholderNames(props.code), [props.code]);
  const metaOf = (name: string): PlaceholderMeta | undefined => props.placeholderMeta?.[name];
  const [values, setValues] = useState<Record<string, string>>(() =>
    Object.fromEntries(names.map((n) => [n, startValue(props.placeholderMeta?.[n])])),
  );
  const { pos, titleProps } = useDragPosition(() => ({ x: Math.max(0, window.innerWidth / 2 - WIDTH / 2), y: 120 }));
  const firstRef = useRef<HTMLInputElement>(null);
  const cancelRef = useRef(props.onCancel);
  cancelRef.current = props.onCancel;

  useEffect(() => {
    firstRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      cancelRef.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  const set = (name: string, v: string) => setValues((cur) => ({ ...cur, [name]: v }));
  const confirm = () => props.onConfirm(fillSnippetPlaceholders(props.code, values, props.placeholderMeta ?? null));

  const field = (name: string, i: number) => {
    const meta = metaOf(name);
    const label = placeholderLabel(name, meta);
    if (meta?.inputType === 'checkbox') {
      const on = values[name] === (meta.checkedValue ?? '');
      return (
        <label style={{ display: 'flex', alignItems: 'center', gap: '6px' }}>
          <input
            type="checkbox"
            data-placeholder={name}
            checked={on}
            onChange={(e) => set(name, e.currentTarget.checked ? meta.checkedValue ?? '' : meta.uncheckedValue ?? '')}
          />
          <span>{label}</span>
        </label>
      );
    }
    if (meta?.inputType === 'select') {
      return (
        <label style={{ display: 'flex', flexDirection: 'column', gap: '2px' }}>
          <span style={{ color: 'var(--text-secondary)' }}>{label}</span>
          <select data-placeholder={name} value={values[name]} onChange={(e) => set(name, e.currentTarget.value)} style={fieldStyle}>
            {(meta.options ?? []).map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        </label>
      );
    }
    const last = i === names.length - 1 || names.length === 1;
    return (
      <label style={{ display: 'flex', flexDirection: 'column', gap: '2px' }}>
        <span style={{ color: 'var(--text-secondary)' }}>{label}</span>
        <input
          ref={i === 0 ? firstRef : undefined}
          type="text"
          data-placeholder={name}
          value={values[name]}
          placeholder={meta?.hint ?? ''}
          onInput={(e) => set(name, e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && last) {
              e.preventDefault();
              confirm();
            }
          }}
          style={fieldStyle}
        />
      </label>
    );
  };

  return (
    <div
      class="vq-snippet-fill"
      role="dialog"
      style={{ ...panelStyle, left: `${pos.x}px`, top: `${pos.y}px`, width: `${WIDTH}px`, maxHeight: '80vh', zIndex: 92 }}
    >
      <div {...titleProps} style={titleStyle}>
        <div style={{ flex: 1, minWidth: 0 }}>
          <div>Fill in placeholders</div>
          <div style={{ fontWeight: 400, fontSize: '11px', color: 'var(--text-secondary)', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
            {props.snippetName}
          </div>
        </div>
        <button type="button" data-action="close" onClick={() => props.onCancel()} style={plainButton}>
          ✕
        </button>
      </div>
      <div style={{ flex: 1, minHeight: 0, overflowY: 'auto', padding: '8px', display: 'flex', flexDirection: 'column', gap: '6px' }}>
        {names.map((n, i) => (
          <div key={n}>{field(n, i)}</div>
        ))}
      </div>
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: '6px', padding: '8px', borderTop: '1px solid var(--border)' }}>
        <button type="button" data-action="cancel" onClick={() => props.onCancel()} style={buttonStyle()}>
          Cancel
        </button>
        <button type="button" data-action="insert" onClick={confirm} style={buttonStyle(true)}>
          Insert
        </button>
      </div>
    </div>
  );
}
