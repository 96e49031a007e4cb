// Whether the wasm core has loaded, for a component that waits for it: true
// once the window's own load of it has finished.
import { useEffect, useState } from 'preact/hooks';
import { coreReady, initCore } from './runtime';

/**
 * `initial` is the answer of the first paint: the calculators pass false,
 * since the page they hydrate was painted at build time without the core;
 * the main window starts from whether the core is loaded already.
 */
export function useCoreReady(initial: boolean = coreReady()): boolean {
  const [ready, setReady] = useState(initial);
  useEffect(() => {
    if (ready) return;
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
