// Looks shared by the view controls: a toggle is highlighted while what it
// stands for is shown.
import type { JSX } from 'preact';

export const toggleStyle = (on: boolean, color?: string): JSX.CSSProperties => ({
  display: 'inline-flex',
  alignItems: 'center',
  gap: '4px',
  padding: '2px 8px',
  fontSize: '11px',
  borderRadius: '4px',
  cursor: 'pointer',
  whiteSpace: 'nowrap',
  border: `1px solid ${on ? color ?? 'var(--accent)' : 'var(--border)'}`,
  background: on ? 'var(--bg-hover)' : 'transparent',
  color: on ? color ?? 'var(--text-primary)' : 'var(--text-muted)',
});

export const separatorStyle: JSX.CSSProperties = {
  width: '1px',
  height: '16px',
  background: 'var(--border)',
  margin: '0 4px',
  flexShrink: 0,
};

export const dotStyle = (color: string): JSX.CSSProperties => ({
  display: 'inline-block',
  width: '7px',
  height: '7px',
  borderRadius: '50%',
  background: color,
});

export const K1_COLOR = '#00E5FF';
export const K2_COLOR = '#FF6D00';
