// What the lathe view shows, as the workspace's controls set it: channels,
// path mode, move types, grid, tools, overlays, diff colours, measuring,
// coordinates, the sync table and the aligned view. Memory only.
import { useMemo, useState } from 'preact/hooks';
import type { Measurement } from '../../core/view';

export type PathMode = 'all' | 'step';

export interface ViewControls {
  hiddenChannels: ReadonlySet<number>;
  pathMode: PathMode;
  /** Of "G0", "G28", "G1", "G2", "G3". */
  hiddenTypes: ReadonlySet<string>;
  showGrid: boolean;
  /** Tool indexes; K2's are offset by 1000. */
  hiddenTools: ReadonlySet<number>;
  dxfVisible: boolean;
  showDiffHighlight: boolean;
  measuring: boolean;
  measurement: Measurement | null;
  showCoords: boolean;
  syncTableShown: boolean;
  alignedView: boolean;
}

export const initialViewControls = (): ViewControls => ({
  hiddenChannels: new Set(),
  pathMode: 'all',
  hiddenTypes: new Set(),
  showGrid: true,
  hiddenTools: new Set(),
  dxfVisible: true,
  showDiffHighlight: true,
  measuring: false,
  measurement: null,
  showCoords: false,
  syncTableShown: false,
  alignedView: false,
});

/** Key of a tool in the hidden-tools set: K1's index, or K2's index + 1000. */
export const toolKey = (channel: 1 | 2, index: number): number => (channel === 2 ? index + 1000 : index);

export function toggled<T>(set: ReadonlySet<T>, value: T): ReadonlySet<T> {
  const next = new Set(set);
  if (next.has(value)) next.delete(value);
  else next.add(value);
  return next;
}

const FEED_TYPES = ['G1', 'G2', 'G3'] as const;

/** "Feed" shows G1, G2 and G3 again when G1 is hidden, else hides all three. */
export function toggledFeed(hidden: ReadonlySet<string>): ReadonlySet<string> {
  const next = new Set(hidden);
  const show = hidden.has('G1');
  for (const t of FEED_TYPES) {
    if (show) next.delete(t);
    else next.add(t);
  }
  return next;
}

export interface ViewControlActions {
  toggleChannel(channel: 1 | 2): void;
  setPathMode(mode: PathMode): void;
  /** "G0" or "G28". */
  toggleType(type: 'G0' | 'G28'): void;
  toggleFeed(): void;
  toggleGrid(): void;
  toggleTool(key: number): void;
  toggleDxf(): void;
  toggleDiffHighlight(): void;
  /** Either way the last measurement is cleared. */
  toggleMeasuring(): void;
  setMeasuring(on: boolean): void;
  setMeasurement(m: Measurement | null): void;
  toggleCoords(): void;
  toggleSyncTable(): void;
  toggleAlignedView(): void;
}

type Change = (cur: ViewControls) => ViewControls;

export function viewControlActions(update: (change: Change) => void): ViewControlActions {
  return {
    toggleChannel: (c) => update((s) => ({ ...s, hiddenChannels: toggled(s.hiddenChannels, c) })),
    setPathMode: (mode) => update((s) => (s.pathMode === mode ? s : { ...s, pathMode: mode })),
    toggleType: (type) => update((s) => ({ ...s, hiddenTypes: toggled(s.hiddenTypes, type) })),
    toggleFeed: () => update((s) => ({ ...s, hiddenTypes: toggledFeed(s.hiddenTypes) })),
    toggleGrid: () => update((s) => ({ ...s, showGrid: !s.showGrid })),
    toggleTool: (key) => update((s) => ({ ...s, hiddenTools: toggled(s.hiddenTools, key) })),
    toggleDxf: () => update((s) => ({ ...s, dxfVisible: !s.dxfVisible })),
    toggleDiffHighlight: () => update((s) => ({ ...s, showDiffHighlight: !s.showDiffHighlight })),
    toggleMeasuring: () => update((s) => ({ ...s, measuring: !s.measuring, measurement: null })),
    setMeasuring: (on) => update((s) => (s.measuring === on ? s : { ...s, measuring: on, measurement: null })),
    setMeasurement: (m) => update((s) => (s.measurement === m ? s : { ...s, measurement: m })),
    toggleCoords: () => update((s) => ({ ...s, showCoords: !s.showCoords })),
    toggleSyncTable: () => update((s) => ({ ...s, syncTableShown: !s.syncTableShown })),
    toggleAlignedView: () => update((s) => ({ ...s, alignedView: !s.alignedView })),
  };
}

/** The workspace's view controls with their start values; the actions never change identity. */
export function useViewControls(): [ViewControls, ViewControlActions] {
  const [state, setState] = useState(initialViewControls);
  const actions = useMemo(() => viewControlActions((change) => setState(change)), []);
  return [state, actions];
}
