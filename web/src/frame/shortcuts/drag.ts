// A floating card moved by dragging its title row; the rest of the window
// stays usable around it.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

export interface FloatingCard {
  x: number;
  y: number;
  dragging: boolean;
  /** For the title row's pointer-down. */
  onTitleMouseDown(e: MouseEvent): void;
}

/** `start` computes the first position when the card opens. */
export function useFloatingCard(start: () => { x: number; y: number }): FloatingCard {
  const [pos, setPos] = useState(start);
  const [dragging, setDragging] = useState(false);
  const grab = useRef<{ dx: number; dy: number } | null>(null);

  const onTitleMouseDown = useCallback(
    (e: MouseEvent) => {
      // A press on a button of the title row (the close button) is no drag.
      if ((e.target as Element | null)?.closest?.('button')) return;
      if (e.button !== 0) return;
      e.preventDefault();
      grab.current = { dx: e.clientX - pos.x, dy: e.clientY - pos.y };
      setDragging(true);
    },
    [pos.x, pos.y],
  );

  useEffect(() => {
    if (!dragging) return;
    const move = (e: MouseEvent) => {
      const g = grab.current;
      if (g) setPos({ x: e.clientX - g.dx, y: e.clientY - g.dy });
    };
    const up = () => {
      grab.current = null;
      setDragging(false);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
    return () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
  }, [dragging]);

  return { x: pos.x, y: pos.y, dragging, onTitleMouseDown };
}

/** The look of a floating card at its current place: the frame's dialogs share it. */
export function floatingCardStyle(card: { x: number; y: number }, width: number): Record<string, string | number> {
  return {
    position: 'fixed',
    left: card.x + 'px',
    top: card.y + 'px',
    width: width + 'px',
    maxHeight: '90vh',
    display: 'flex',
    flexDirection: 'column',
    background: 'var(--bg-card)',
    border: '1px solid var(--border)',
    borderRadius: '8px',
    boxShadow: '0 12px 40px rgba(0,0,0,0.5)',
    color: 'var(--text-primary)',
    zIndex: 300,
    fontSize: '13px',
  };
}

/** The card's title row, by which it is dragged. */
export function floatingTitleStyle(dragging: boolean): Record<string, string | number> {
  return {
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'space-between',
    padding: '10px 14px',
    borderBottom: '1px solid var(--border)',
    cursor: dragging ? 'grabbing' : 'grab',
    userSelect: 'none',
    fontWeight: 600,
  };
}
