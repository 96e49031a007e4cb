// The statistics panel as the workspace mounts it: shown or hidden by its
// toolbar item, Misc entry and keyboard action.
import { useCallback, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import type { MachineConfig, Move, SyncPoint } from '../core';
import { StatisticsPanel } from './StatisticsPanel';

const NO_MOVES: readonly Move[] = [];

export interface StatisticsPanelMount {
  isOpen: boolean;
  toggle(): void;
  /** The side panel while shown, else nothing. */
  element: ComponentChildren;
}

export function useStatisticsPanel(props: {
  moves1: readonly Move[];
  moves2: readonly Move[];
  is2ch: boolean;
  machineConfig?: MachineConfig | null;
  syncPoints: readonly SyncPoint[];
  /** The moves are the pipeline's: the core totals them where they are. */
  fromPipeline?: boolean;
}): StatisticsPanelMount {
  const [isOpen, setOpen] = useState(false);
  const toggle = useCallback(() => setOpen((o) => !o), []);
  const element = isOpen ? (
    <StatisticsPanel
      moves1={props.moves1}
      moves2={props.is2ch ? props.moves2 : NO_MOVES}
      is2ch={props.is2ch}
      machineConfig={props.machineConfig ?? undefined}
      syncPoints={props.syncPoints}
      fromPipeline={props.fromPipeline}
      onClose={() => setOpen(false)}
    />
  ) : null;
  return { isOpen, toggle, element };
}
