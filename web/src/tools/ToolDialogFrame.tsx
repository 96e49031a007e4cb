// The floating, non-modal window of the text tools: a header that drags it,
// a scrolling body and a footer with the buttons.
import type { ComponentChildren, JSX } from 'preact';
import { useDragPosition } from '../base/useDragPosition';

export interface ToolDialogFrameProps {
  name: string;
  icon: string;
  title: string;
  closeTitle?: string;
  width: number;
  initial: { x: number; y: number };
  /** Keeps the window's place inside the page; free movement without it. */
  clamp?(x: number, y: number): { x: number; y: number };
  onClose(): void;
  footer: ComponentChildren;
  children: ComponentChildren;
}

export function ToolDialogFrame(props: ToolDialogFrameProps) {
  // Any mouse button moves these windows, as it always has.
  const { pos, titleProps } = useDragPosition(props.initial, { clamp: props.clamp, anyButton: true });
  return (
    <div
      class="vq-tool-dialog"
      data-dialog={props.name}
      role="dialog"
      style={{
        position: 'fixed', left: `${pos.x}px`, top: `${pos.y}px`, width: `${props.width}px`, maxHeight: '90vh', zIndex: 70,
        display: 'flex', flexDirection: 'column', background: 'var(--bg-card)', border: '1px solid var(--border)',
        borderRadius: '6px', boxShadow: '0 8px 24px rgba(0,0,0,0.45)', fontSize: '12px', color: 'var(--text-primary)',
      }}
    >
      <div
        class="vq-tool-dialog-header"
        {...titleProps}
        style={{ display: 'flex', alignItems: 'center', gap: '6px', padding: '6px 10px', borderBottom: '1px solid var(--border)', cursor: 'move', userSelect: 'none', fontWeight: 700 }}
      >
        <span>{props.icon}</span>
        <span style={{ flex: 1 }}>{props.title}</span>
        <button type="button" data-action="close" title={props.closeTitle} onClick={() => props.onClose()} style={plainButton}>
          ✕
        </button>
      </div>
      <div style={{ flex: 1, minHeight: 0, overflowY: 'auto', padding: '8px 10px', display: 'flex', flexDirection: 'column', gap: '10px' }}>
        {props.children}
      </div>
      <div style={{ display: 'flex', alignItems: 'center', gap: '6px', padding: '8px 10px', borderTop: '1px solid var(--border)' }}>
        {props.footer}
      </div>
    </div>
  );
}

export function Section({ title, children }: { title?: string; children: ComponentChildren }) {
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: '4px' }}>
      {title && <div style={{ fontWeight: 700, fontSize: '11px', color: 'var(--text-secondary)', textTransform: 'uppercase' }}>{title}</div>}
      {children}
    </div>
  );
}

export function Check(props: { name: string; label: string; desc?: string; checked: boolean; onChange(on: boolean): void }) {
  return (
    <label style={{ display: 'flex', gap: '6px', alignItems: 'flex-start', cursor: 'pointer' }}>
      <input type="checkbox" data-option={props.name} checked={props.checked} onChange={(e) => props.onChange((e.target as HTMLInputElement).checked)} />
      <span>
        <span>{props.label}</span>
        {props.desc && <span style={{ display: 'block', fontSize: '10px', color: 'var(--text-muted)' }}>{props.desc}</span>}
      </span>
    </label>
  );
}

export function Radio<T extends string>(props: { group: string; value: NoInfer<T>; current: T; label: string; onPick(v: NoInfer<T>): void }) {
  return (
    <label style={{ display: 'flex', gap: '6px', alignItems: 'center', cursor: 'pointer' }}>
      <input
        type="radio"
        name={props.group}
        data-option={`${props.group}-${props.value}`}
        checked={props.current === props.value}
        onChange={() => props.onPick(props.value)}
      />
      <span>{props.label}</span>
    </label>
  );
}

export type ChannelPick = 'K1' | 'K2' | 'BOTH';

/** K1, K2 and both, labelled with the channel names. */
export function ChannelRadios(props: { names: { k1: string; k2: string }; current: ChannelPick; onPick(c: ChannelPick): void; group: string }) {
  return (
    <div style={{ display: 'flex', gap: '10px', flexWrap: 'wrap' }}>
      <Radio group={props.group} value="K1" current={props.current} label={props.names.k1} onPick={props.onPick} />
      <Radio group={props.group} value="K2" current={props.current} label={props.names.k2} onPick={props.onPick} />
      <Radio group={props.group} value="BOTH" current={props.current} label={`${props.names.k1} + ${props.names.k2}`} onPick={props.onPick} />
    </div>
  );
}

export const plainButton: JSX.CSSProperties = {
  background: 'transparent', border: 'none', color: 'var(--text-secondary)', cursor: 'pointer', padding: '0 4px', fontSize: '13px',
};

export const fieldStyle: JSX.CSSProperties = {
  background: 'var(--bg-secondary)', color: 'var(--text-primary)', border: '1px solid var(--border)', borderRadius: '4px',
  padding: '3px 6px', fontSize: '12px', fontFamily: 'monospace', outline: 'none', minWidth: 0,
};

export const buttonStyle = (kind: 'plain' | 'primary' | 'danger' = 'plain'): JSX.CSSProperties => ({
  padding: '4px 10px', fontSize: '12px', borderRadius: '4px', cursor: 'pointer',
  border: `1px solid ${kind === 'primary' ? 'var(--accent)' : kind === 'danger' ? '#dc2626' : 'var(--border)'}`,
  background: kind === 'primary' ? 'var(--accent)' : kind === 'danger' ? '#dc2626' : 'transparent',
  color: kind === 'plain' ? 'var(--text-secondary)' : '#fff',
});

export const noteStyle: JSX.CSSProperties = { fontSize: '10px', color: 'var(--text-muted)' };
