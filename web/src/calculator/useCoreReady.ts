// Whether the wasm core has loaded; false for the first paint, true once the
// window's own load of it has finished.
import { useEffect, useState } from 'preact/hooks';
import { coreReady, initCore } from '../core';

export function useCoreReady(): boolean {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    if (coreReady()) {
      setReady(true);
      return;
    }
    let live = true;
    initCore().then(
      () => live && setReady(true),
      (e) => console.error(e),
    );
    return () => {
      live = false;
    };
  }, []);
  return ready;
}
