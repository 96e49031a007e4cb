// The machine configuration as stored and as the pipeline runs it, and the
// workspace's modes (optimise, cost analysis, aligned view) that change it.
import { useCallback, useEffect, useMemo, useState } from 'preact/hooks';
import {
  channelTransform, defaultMachineConfig, optimizeModeConfig, readLastConfig, supportsTwoChannels,
  type ChannelTransform, type MachineConfig,
} from '../core/interpreter';
import { readStorage, writeStorage } from '../base/storage';

const CONFIG_KEY = 'gcode-simulator-last-config-v2';
/** The default machine configuration (the core's) runs two channels. */
const DEFAULT_HAS_TWO_CHANNELS = true;

function readConfig(): MachineConfig {
  try {
    return readLastConfig(readStorage(CONFIG_KEY)) ?? defaultMachineConfig();
  } catch {
    return defaultMachineConfig();
  }
}

export interface WorkspaceConfig {
  /** The stored configuration as it runs (null until read). */
  config: MachineConfig | null;
  /** `config` with the optimise mode's changes. */
  effective: MachineConfig | null;
  twoChannel: boolean;
  k1t: ChannelTransform | null;
  k2t: ChannelTransform | null;
  optimizeMode: boolean;
  costAnalysisMode: boolean;
  alignedOn: boolean;
  setAlignedOn(on: boolean | ((on: boolean) => boolean)): void;
  setCostAnalysisMode(on: boolean): void;
  /** Enters or leaves optimise mode with the channel count it runs (not stored). */
  setOptimizeMode(on: boolean): void;
  /** Takes a configuration saved by the user and stores it. */
  storeConfig(next: MachineConfig): void;
}

export function useWorkspaceConfig(ready: boolean, onTwoChannelsChange?: (twoChannels: boolean) => void): WorkspaceConfig {
  const [storedConfig, setStoredConfig] = useState<MachineConfig | null>(null);
  useEffect(() => {
    if (ready) setStoredConfig(readConfig());
  }, [ready]);
  const [optimizeMode, setOptimizeModeState] = useState(false);
  const [costAnalysisMode, setCostAnalysisMode] = useState(false);
  const [alignedOn, setAlignedOn] = useState(false);
  // A dialect without two-channel support runs one channel (in memory only).
  const config = useMemo(() => {
    if (!storedConfig) return null;
    if (storedConfig.mode === '2-channel' && !supportsTwoChannels(storedConfig.cncDialect)) {
      return { ...storedConfig, mode: '1-channel' as const };
    }
    return storedConfig;
  }, [storedConfig]);
  const effective = useMemo(() => (config ? (optimizeMode ? optimizeModeConfig(config) : config) : null), [config, optimizeMode]);
  // Until the stored configuration is read (and in the document as served)
  // the layout is the default configuration's, which has two channels.
  const twoChannel = effective ? effective.mode === '2-channel' : DEFAULT_HAS_TWO_CHANNELS;
  useEffect(() => {
    onTwoChannelsChange?.(twoChannel);
  }, [twoChannel]);
  const k1t = useMemo(() => (effective ? channelTransform(effective, 1) : null), [effective]);
  const k2t = useMemo(() => (effective ? channelTransform(effective, 2) : null), [effective]);

  const setOptimizeMode = useCallback((on: boolean) => {
    setOptimizeModeState(on);
    setStoredConfig((c) => (c ? { ...c, mode: on ? '2-channel' : '1-channel' } : c));
  }, []);
  const storeConfig = useCallback((next: MachineConfig) => {
    setStoredConfig(next);
    writeStorage(CONFIG_KEY, JSON.stringify(next));
  }, []);
  return {
    config, effective, twoChannel, k1t, k2t, optimizeMode, costAnalysisMode, alignedOn,
    setAlignedOn, setCostAnalysisMode, setOptimizeMode, storeConfig,
  };
}
