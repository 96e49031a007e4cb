// Escape closes the modal dialog on top. The listener takes the key in the
// capture phase so the view behind the dialog never sees it (Escape there
// resets the playback).
import { useEffect, useRef } from 'preact/hooks';

/** While mounted, Escape calls `onClose`, unless `ignore()` says the dialog's own field takes it. */
export function useEscapeClose(onClose: () => void, ignore?: () => boolean): void {
  const latest = useRef({ onClose, ignore });
  latest.current = { onClose, ignore };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || latest.current.ignore?.()) return;
      e.preventDefault();
      e.stopPropagation();
      latest.current.onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
}
