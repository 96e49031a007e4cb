// The frame of the header's panels: a backdrop that closes the panel, a card
// whose clicks stay inside, and Escape. A click closes only when it began on
// the backdrop too, so a text selection or a drag that ends over the backdrop
// closes nothing.
import type { ComponentChildren, JSX } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

export interface HeaderPanelProps {
  /** The panel's name in the document (`data-panel`). */
  name: string;
  onClose(): void;
  /** Backdrop colour, e.g. "rgba(0,0,0,0.5)". */
  backdrop: string;
  cardStyle: JSX.CSSProperties;
  /** False while the panel must not close (an installation runs). */
  closable?: boolean;
  label?: string;
  children?: ComponentChildren;
}

export function HeaderPanel({ name, onClose, backdrop, cardStyle, closable = true, label, children }: HeaderPanelProps) {
  const pressedOnBackdrop = useRef(false);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const closableRef = useRef(closable);
  closableRef.current = closable;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && closableRef.current) closeRef.current();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div
      class="app-panel-backdrop"
      data-panel={name}
      style={{ background: backdrop }}
      onMouseDown={(e) => {
        pressedOnBackdrop.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        const began = pressedOnBackdrop.current;
        pressedOnBackdrop.current = false;
        if (began && e.target === e.currentTarget && closableRef.current) closeRef.current();
      }}
    >
      <div role="dialog" aria-label={label ?? name} style={cardStyle}>
        {children}
      </div>
    </div>
  );
}

export const cardBase: JSX.CSSProperties = {
  position: 'absolute',
  background: 'var(--bg-card)',
  border: '1px solid var(--border)',
  borderRadius: '10px',
  boxShadow: '0 12px 40px rgba(0, 0, 0, 0.45)',
  color: 'var(--text-primary)',
  fontSize: '13px',
};

export const closeButtonStyle: JSX.CSSProperties = {
  border: 'none',
  background: 'transparent',
  color: 'var(--text-secondary)',
  cursor: 'pointer',
  fontSize: '14px',
  padding: '2px 6px',
};
