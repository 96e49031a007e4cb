// The look of the frame's floating cards (moved by their title row with
// useDragPosition): the card at its place and its title row.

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
