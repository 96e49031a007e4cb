// The boxes both calculator windows are built of: a labelled number field with
// its unit, a read-only result box, a section heading and the window frame.
import type { ComponentChildren, Ref } from 'preact';
import { numberFieldAttrs } from '../base/number-field';

export const UNIT_BOX = {
  padding: '6px 8px',
  minWidth: '52px',
  textAlign: 'center' as const,
  fontSize: '12px',
  color: 'var(--text-secondary)',
  background: 'var(--bg-hover)',
  borderLeft: '1px solid var(--border)',
  whiteSpace: 'nowrap' as const,
};

const INPUT = {
  flex: 1,
  minWidth: 0,
  padding: '6px 8px',
  fontSize: '14px',
  border: 'none',
  outline: 'none',
  background: 'transparent',
  color: 'var(--text-primary)',
  fontFamily: 'inherit',
};

export const FIELD_BOX = {
  display: 'flex',
  alignItems: 'stretch',
  border: '1px solid var(--border)',
  borderRadius: '6px',
  overflow: 'hidden',
  background: 'var(--bg-secondary)',
};

const LABEL = { display: 'flex', alignItems: 'center', gap: '5px', fontSize: '12px', marginBottom: '4px' };

function HintBadge({ hint }: { hint: string }) {
  return (
    <span
      class="calc-hint"
      title={hint}
      aria-label={hint}
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        width: '14px',
        height: '14px',
        borderRadius: '50%',
        border: '1px solid var(--text-muted)',
        color: 'var(--text-secondary)',
        fontSize: '9px',
        fontWeight: 700,
        fontStyle: 'italic',
        cursor: 'help',
      }}
    >
      i
    </span>
  );
}

export interface CalculatorFieldProps {
  label: string;
  unit: string;
  value: string;
  /** Absent for read-only fields. */
  onChange?: (text: string) => void;
  readOnly?: boolean;
  /** Label colour. */
  accent?: string;
  /** Tooltip of the small "i" badge after the label. */
  hint?: string;
  /** Names the field for the document's tests. */
  name?: string;
  inputRef?: Ref<HTMLInputElement>;
}

export function CalculatorField({ label, unit, value, onChange, readOnly, accent, hint, name, inputRef }: CalculatorFieldProps) {
  return (
    <label style={{ display: 'block', minWidth: 0 }}>
      <span style={{ ...LABEL, color: accent ?? 'var(--text-secondary)' }}>
        <span>{label}</span>
        {hint ? <HintBadge hint={hint} /> : null}
      </span>
      <span style={FIELD_BOX}>
        <input
          ref={inputRef}
          {...numberFieldAttrs(readOnly || !onChange ? '' : value)}
          data-field={name}
          value={value}
          readOnly={readOnly || !onChange}
          onInput={onChange ? (e) => onChange((e.currentTarget as HTMLInputElement).value) : undefined}
          style={{ ...INPUT, ...(readOnly ? { color: 'var(--accent)', fontWeight: 600 } : {}) }}
        />
        <span style={UNIT_BOX}>{unit}</span>
      </span>
    </label>
  );
}

export interface ResultFieldProps {
  label: string;
  value: string;
  unit: string;
  accent?: boolean;
  name?: string;
}

export function ResultField({ label, value, unit, accent, name }: ResultFieldProps) {
  return (
    <div style={{ minWidth: 0 }}>
      <div style={{ ...LABEL, color: accent ? 'var(--accent)' : 'var(--text-secondary)' }}>{label}</div>
      <div style={FIELD_BOX}>
        <output
          data-result={name}
          style={{
            flex: 1,
            padding: '6px 8px',
            fontSize: '14px',
            fontFamily: 'ui-monospace, monospace',
            color: accent ? 'var(--accent)' : 'var(--text-primary)',
            fontWeight: accent ? 600 : 400,
          }}
        >
          {value}
        </output>
        <span style={UNIT_BOX}>{unit}</span>
      </div>
    </div>
  );
}

export function Section({ title, children }: { title: string; children?: ComponentChildren }) {
  return (
    <section style={{ marginTop: '14px' }}>
      <h2 style={{ margin: '0 0 8px', fontSize: '11px', fontWeight: 700, letterSpacing: '0.06em', textTransform: 'uppercase', color: 'var(--text-muted)' }}>
        {title}
      </h2>
      {children}
    </section>
  );
}

export const PAIR = { display: 'grid', gridTemplateColumns: '1fr 1fr', gap: '10px' };

export function ResetButton({ label, onClick }: { label: string; onClick(): void }) {
  return (
    <button
      type="button"
      data-action="reset"
      onClick={onClick}
      style={{
        marginTop: '18px',
        width: '100%',
        padding: '8px',
        fontSize: '13px',
        borderRadius: '6px',
        border: '1px solid var(--border-light)',
        background: 'var(--bg-hover)',
        color: 'var(--text-primary)',
        cursor: 'pointer',
      }}
    >
      {label}
    </button>
  );
}

/** Full window height on the page background: the header, then a scrolling card. */
export function CalculatorWindow({ icon, title, children }: { icon: string; title: string; children?: ComponentChildren }) {
  return (
    <div class="tool-window" style={{ height: '100vh', color: 'var(--text-primary)' }}>
      <header class="tool-window-header">
        <span>{icon}</span> <span>{title}</span>
      </header>
      <div style={{ flex: 1, overflowY: 'auto', padding: '14px' }}>
        <div
          style={{
            maxWidth: '560px',
            margin: '0 auto',
            padding: '4px 16px 16px',
            background: 'var(--bg-card)',
            border: '1px solid var(--border)',
            borderRadius: '10px',
          }}
        >
          {children}
        </div>
      </div>
    </div>
  );
}
