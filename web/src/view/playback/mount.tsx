// Playback and the view controls as the workspace mounts them: one hook
// gives the controller, the view-control state, the elements for the left
// column (above and below the view) and the fit bar, and the properties the
// lathe view takes from them.
import type { ComponentChildren } from 'preact';
import { useCallback, useMemo, useRef } from 'preact/hooks';
import type { PlaybackMachineConfig } from '../../core/playback';
import type { SyncPoint } from '../../core/sync';
import type { ToolListItem } from '../../core/interpreter';
import type { Measurement } from '../../core/view';
import { useShortcuts, type ShortcutsRecord } from '../../frame/shortcuts';
import type { ToolpathCanvasHandle } from '../ToolpathCanvas';
import { FilterBar, FitBar, SyncTable, ToolChips, useViewControls, type ViewControlActions, type ViewControls } from '../controls';
import { canvasKeyDown, type CanvasKeyEvent } from './canvasKeys';
import type { PlaybackController } from './controller';
import { StatusLine } from './StatusLine';
import { StepPanel } from './StepPanel';
import { TransportBar, type ShownMove } from './TransportBar';
import { lineCountOf, usePlaybackController } from './usePlayback';

export interface WorkspacePlaybackInput {
  ready: boolean;
  /** The machine configuration in use (its optimise copy in that mode). */
  config: PlaybackMachineConfig | null;
  twoChannel: boolean;
  optimizeMode: boolean;
  light: boolean;
  /** The pipeline's summary fields playback reads. */
  summary: {
    k1: { generation: number; moveCount: number; tools: readonly ToolListItem[] };
    k2: { generation: number; moveCount: number; tools: readonly ToolListItem[] };
    lastSpindle?: number | null;
  } | null;
  syncPoints: readonly SyncPoint[];
  /** The texts the moves come from, and the current texts. */
  interpreted: readonly [string, string];
  texts: readonly [string, string];
  moves1: readonly ShownMove[];
  moves2: readonly ShownMove[];
  /** The workspace's channel names. */
  names: readonly [string, string];
  hasOverlay?: boolean;
  canvas(): ToolpathCanvasHandle | null;
  /** Both editors back to their first line, after a reset. */
  scrollEditorsTop?(): void;
  onMachineConfig?(): void;
  /** Picking modes that take Escape before playback does. */
  canvasKeysBefore?(e: CanvasKeyEvent): boolean;
}

export interface WorkspacePlayback {
  controller: PlaybackController;
  controls: ViewControls;
  actions: ViewControlActions;
  /** Filter bar, tool chips and (when shown) the sync table: above the view. */
  aboveView: ComponentChildren;
  /** Status line, step panel and transport: below the view. */
  belowView: ComponentChildren;
  /** Top of the right column. */
  fitBar: ComponentChildren;
  /** What the lathe view takes from the view controls and the canvas keys. */
  canvasProps: {
    hiddenChannels: ReadonlySet<number>;
    viewMode: 'all' | 'step';
    hiddenTypes: ReadonlySet<string>;
    showGrid: boolean;
    hiddenTools: ReadonlySet<number>;
    dxfVisible: boolean;
    showDiffHighlight: boolean;
    measureActive: boolean;
    onMeasure(m: Measurement | null): void;
    showCoords: boolean;
    onKeyDown(e: KeyboardEvent): void;
  };
}

function useChords(): ShortcutsRecord['getChord'] {
  // Outside a shortcut provider (a test page) the default chords apply.
  let record: ShortcutsRecord | null = null;
  try {
    record = useShortcuts();
  } catch {
    record = null;
  }
  const getChord = record?.getChord;
  return useCallback((id: string) => (getChord ? getChord(id) : DEFAULT_CHORDS[id] ?? null), [getChord]);
}
const DEFAULT_CHORDS: Record<string, string> = { 'sim-reset': 'Escape', 'sim-step-forward': 'ArrowDown', 'sim-step-backward': 'ArrowUp' };

const toolCodes = (tools: readonly ToolListItem[]) => [...tools].sort((a, b) => a.index - b.index).map((t) => t.code);

export function useWorkspacePlayback(input: WorkspacePlaybackInput): WorkspacePlayback {
  const latest = useRef(input);
  latest.current = input;
  const { summary, twoChannel, names } = input;
  const dialect = input.config?.cncDialect ?? 'fanuc';
  const tools1 = summary?.k1.tools ?? NO_TOOLS;
  const tools2 = summary?.k2.tools ?? NO_TOOLS;
  const codes1 = useMemo(() => toolCodes(tools1), [tools1]);

  const controller = usePlaybackController({
    ready: input.ready,
    config: input.config,
    twoChannel,
    generation1: summary?.k1.generation ?? -1,
    count1: summary?.k1.moveCount ?? 0,
    generation2: summary?.k2.generation ?? -1,
    count2: summary?.k2.moveCount ?? 0,
    syncPoints: input.syncPoints,
    interpretedK1: input.interpreted[0],
    interpretedK2: input.interpreted[1],
    toolCodesK1: codes1,
    lineCount: (c) => lineCountOf(latest.current.texts[c - 1]),
    onReset: () => latest.current.scrollEditorsTop?.(),
  });
  const [controls, actions] = useViewControls();
  const getChord = useChords();
  const onKeyDown = useMemo(
    () => canvasKeyDown(controller, getChord, (e) => latest.current.canvasKeysBefore?.(e) ?? false) as (e: KeyboardEvent) => void,
    [controller, getChord],
  );
  const lineText = useCallback((c: 1 | 2, line: number) => latest.current.texts[c - 1].split('\n')[line - 1] ?? '', []);
  const canvas = useCallback(() => latest.current.canvas(), []);

  const spindle = twoChannel && !input.optimizeMode ? summary?.lastSpindle ?? null : null;
  const aboveView = (
    <>
      <FilterBar
        controls={controls}
        actions={actions}
        twoChannel={twoChannel}
        optimizeMode={input.optimizeMode}
        dialect={dialect}
        names={names}
        hasOverlay={!!input.hasOverlay}
        onMachineConfig={input.onMachineConfig ? () => latest.current.onMachineConfig?.() : undefined}
      />
      <ToolChips
        tools1={tools1}
        tools2={tools2}
        twoChannel={twoChannel}
        light={input.light}
        names={names}
        hiddenTools={controls.hiddenTools}
        onToggle={actions.toggleTool}
      />
      {twoChannel && controls.syncTableShown && (
        <SyncTable syncPoints={input.syncPoints} dialect={dialect} onRowClick={(p) => controller.selectSyncRow(p)} />
      )}
    </>
  );
  const belowView = (
    <>
      <StatusLine controller={controller} twoChannel={twoChannel} names={names} spindleChannel={spindle} lineText={lineText} />
      {twoChannel && <StepPanel controller={controller} names={names} moves1={input.moves1} moves2={input.moves2} />}
      <TransportBar controller={controller} twoChannel={twoChannel} names={names} moves1={input.moves1} moves2={input.moves2} />
    </>
  );
  const fitBar = (
    <FitBar
      canvas={canvas}
      twoChannel={twoChannel}
      names={names}
      measuring={controls.measuring}
      measurement={controls.measurement}
      onToggleMeasuring={actions.toggleMeasuring}
      showCoords={controls.showCoords}
      onToggleCoords={actions.toggleCoords}
    />
  );
  const canvasProps = useMemo(
    () => ({
      hiddenChannels: controls.hiddenChannels,
      viewMode: controls.pathMode,
      hiddenTypes: controls.hiddenTypes,
      showGrid: controls.showGrid,
      hiddenTools: controls.hiddenTools,
      dxfVisible: controls.dxfVisible,
      showDiffHighlight: controls.showDiffHighlight,
      measureActive: controls.measuring,
      onMeasure: actions.setMeasurement,
      showCoords: controls.showCoords,
      onKeyDown,
    }),
    [controls, actions, onKeyDown],
  );
  return { controller, controls, actions, aboveView, belowView, fitBar, canvasProps };
}

const NO_TOOLS: readonly ToolListItem[] = [];
