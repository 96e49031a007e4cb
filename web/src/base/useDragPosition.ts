// A floating panel that moves while its title bar is dragged; the rest of the
// window stays usable around it.
import { useEffect, useRef, useState } from 'preact/hooks';

export interface Point {
  x: number;
  y: number;
}

export interface DragOptions {
  /** Keeps the panel's place inside the page; free movement without it. */
  clamp?(x: number, y: number): Point;
  /** Every mouse button drags, not only the primary one. */
  anyButton?: boolean;
  /**
   * The title bar captures the pointer (pen and touch drag too): a press
   * anywhere on the bar, its buttons included, holds the panel, and the press
   * keeps its default action. Without it the window follows the mouse, and a
   * press on a button of the bar (the close button) is no drag.
   */
  pointerCapture?: boolean;
}

export interface TitleHandlers {
  onMouseDown?(e: MouseEvent): void;
  onPointerDown?(e: PointerEvent): void;
  onPointerMove?(e: PointerEvent): void;
  onPointerUp?(e: PointerEvent): void;
}

export interface DragPosition {
  pos: Point;
  /** While the title bar is held (a card shows the closed hand then). */
  dragging: boolean;
  /** Handlers for the title bar's element. */
  titleProps: TitleHandlers;
}

/** `start` is the place, or computes it, when the panel opens. */
export function useDragPosition(start: Point | (() => Point), options: DragOptions = {}): DragPosition {
  const [pos, setPos] = useState(start);
  const [dragging, setDragging] = useState(false);
  const posRef = useRef(pos);
  posRef.current = pos;
  const clampRef = useRef(options.clamp);
  clampRef.current = options.clamp;
  const grab = useRef<{ x: number; y: number; left: number; top: number } | null>(null);
  const stopFollowing = useRef<(() => void) | null>(null);
  useEffect(() => () => stopFollowing.current?.(), []);

  const hold = (e: MouseEvent) => {
    grab.current = { x: e.clientX, y: e.clientY, left: posRef.current.x, top: posRef.current.y };
    setDragging(true);
  };
  const follow = (e: MouseEvent) => {
    const g = grab.current;
    if (!g) return;
    const x = g.left + e.clientX - g.x;
    const y = g.top + e.clientY - g.y;
    const clamp = clampRef.current;
    setPos(clamp ? clamp(x, y) : { x, y });
  };
  const release = () => {
    grab.current = null;
    setDragging(false);
  };

  const titleProps: TitleHandlers = options.pointerCapture
    ? {
        onPointerDown: (e) => {
          hold(e);
          (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
        },
        onPointerMove: follow,
        onPointerUp: release,
      }
    : {
        onMouseDown: (e) => {
          if ((!options.anyButton && e.button !== 0) || (e.target as Element | null)?.closest?.('button')) return;
          e.preventDefault();
          stopFollowing.current?.();
          hold(e);
          const up = () => {
            stopFollowing.current?.();
            release();
          };
          stopFollowing.current = () => {
            window.removeEventListener('mousemove', follow);
            window.removeEventListener('mouseup', up);
            stopFollowing.current = null;
          };
          window.addEventListener('mousemove', follow);
          window.addEventListener('mouseup', up);
        },
      };
  return { pos, dragging, titleProps };
}
