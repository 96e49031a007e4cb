// The status band above the editors: a short note (a refused file, a failed
// hand-over) that goes by itself after a while or with its close button.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

const TOAST_MS = 3500;

export function useStatusBand() {
  const [toast, setToast] = useState<string | null>(null);
  const toastTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const showToast = useCallback((text: string) => {
    setToast(text);
    if (toastTimer.current) clearTimeout(toastTimer.current);
    toastTimer.current = setTimeout(() => setToast(null), TOAST_MS);
  }, []);
  useEffect(() => () => {
    if (toastTimer.current) clearTimeout(toastTimer.current);
  }, []);
  const element = toast !== null && (
    <div class="vq-toast" role="status" style={{ display: 'flex', alignItems: 'center', gap: '6px', padding: '4px 8px', background: 'rgba(220,38,38,0.9)', color: '#fff', fontSize: '11px' }}>
      <span>⚠</span>
      <span style={{ flex: 1 }}>{toast}</span>
      <button type="button" onClick={() => setToast(null)} style={{ background: 'transparent', border: 'none', color: '#fff', cursor: 'pointer' }}>
        ✕
      </button>
    </div>
  );
  return { element, showToast };
}
