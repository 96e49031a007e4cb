// The cost overrides of each channel as stored (read again when another
// window changes them), and their reset when a channel gets a new program.
import { useCallback, useEffect, useState } from 'preact/hooks';
import { readStorage, writeStorage } from '../base/storage';
import type { Channel } from './api';
import { COST_OVERRIDES_KEY, dropChannelOverrides, parseOverrides, splitChannelOverrides, type CostOverride } from '../setup-sheet/overrides';

export function useCostOverrides() {
  const [overrides, setOverrides] = useState<[Record<string, CostOverride>, Record<string, CostOverride>]>([{}, {}]);
  useEffect(() => {
    const read = () => {
      const map = parseOverrides(readStorage(COST_OVERRIDES_KEY));
      if (!map) return;
      const { ch1, ch2 } = splitChannelOverrides(map);
      setOverrides([ch1, ch2]);
    };
    read();
    const onStorage = (e: StorageEvent) => {
      if (e.key === null || e.key === COST_OVERRIDES_KEY) read();
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);
  const resetChannelCostOverrides = useCallback((channel: Channel) => {
    const map = parseOverrides(readStorage(COST_OVERRIDES_KEY));
    if (map) writeStorage(COST_OVERRIDES_KEY, JSON.stringify(dropChannelOverrides(map, channel)));
    setOverrides((cur) => (channel === 1 ? [{}, cur[1]] : [cur[0], {}]));
  }, []);
  return { overrides, resetChannelCostOverrides };
}
