// Shared looks of the toolbar buttons and the menus.
import type { JSX } from 'preact';

export const toolbarButtonStyle = (active = false): JSX.CSSProperties => ({
  position: 'relative',
  padding: '3px 8px',
  fontSize: '12px',
  whiteSpace: 'nowrap',
  background: active ? 'var(--bg-hover)' : 'transparent',
  color: active ? 'var(--accent)' : 'var(--text-primary)',
  border: `1px solid ${active ? 'var(--accent)' : 'var(--border)'}`,
  borderRadius: '4px',
  cursor: 'pointer',
});

export const popupStyle: JSX.CSSProperties = {
  position: 'absolute',
  top: 'calc(100% + 4px)',
  left: 0,
  zIndex: 60,
  background: 'var(--bg-card)',
  border: '1px solid var(--border)',
  borderRadius: '6px',
  boxShadow: '0 8px 24px rgba(0,0,0,0.4)',
  padding: '4px 0',
  fontSize: '12px',
};

export const menuEntryStyle = (disabled = false): JSX.CSSProperties => ({
  display: 'block',
  width: '100%',
  textAlign: 'left',
  padding: '5px 12px',
  background: 'transparent',
  border: 'none',
  color: disabled ? 'var(--text-muted)' : 'var(--text-primary)',
  cursor: disabled ? 'default' : 'pointer',
  whiteSpace: 'nowrap',
  fontSize: '12px',
});
