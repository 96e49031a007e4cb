// The main window's working area: the two channel texts, the machine
// configuration, the program pipeline that turns the texts into what the
// view draws, the file bars, the editors, file drops and the status band.
import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { coreReady, initCore } from '../core/runtime';
import {
  channelTransform, defaultMachineConfig, optimizeModeConfig, readLastConfig, supportsTwoChannels,
  type ChannelTransform, type MachineConfig, type Move,
} from '../core/interpreter';
import { pipelineMoves, type PipelineInput } from '../core/pipeline';
import { usePipelineSummary } from './pipelineScheduler';
import { buildAlignedView, type AlignedView } from '../core/workspace';
import { clearSyncWaits, pausePlayback } from '../core/playback';
import { pairSyncPoints, type SyncPoint } from '../core/sync';
import { pipelineSetupSheetInput } from '../core/pipeline-figures';
import { readStorage, writeStorage } from '../base/storage';
import { fillPlaceholders, useLang } from '../i18n';
import { useLightRoot } from '../theme';
import { DRAG_DROP_EVENT, inShell, invoke, listen, type DragDropPayload } from '../shell/bridge';
import type { CanvasHit, ToolpathCanvasHandle } from '../view';
import { PlaybackCanvas, PlaybackEditorLine, useWorkspacePlayback, type PlaybackController } from '../view/playback';
import { GCodeEditor, type EditorHandle } from './GCodeEditor';
import { FileToolbar } from './FileToolbar';
import { CanvasMenu, ModeBanners, WorkspaceMenuBar } from './menus';
import { PanelBoundary } from '../frame/PanelBoundary';
import { useMachineConfigDialog } from '../interpreter';
import { useCostAnalysisMode, useOptimizeMode, useStatisticsPanel } from '../reports';
import { allSnippets, triggerCode, useSnippetLibrary } from '../snippets';
import { useDxfExport, useDxfOverlays } from '../drawing';
import { useChecks } from '../tools/useChecks';
import { useTextTools } from '../tools/useTextTools';
import { useCamWorkflow } from '../cam';
import { useFindReplace } from './find';
import { useMacroVariables } from '../interpreter/macro';
import {
  checkProgramText, FileRefusedError, readProgramFile, refusalText, saveWithPicker, shellReadRefusal, writeOrDownload, type SourceFile,
} from './files';
import { useCloseGuard } from './closeGuard';
import {
  COST_OVERRIDES_KEY, dropChannelOverrides, parseOverrides, splitChannelOverrides, type CostOverride,
} from './overrides';
import {
  baseName, clampPairs, dropSide, folderOf, isProgramFileName, lineCount, normalizeLineEnds, writeSetupSheetInput,
  type DropTarget,
} from './text';

export const CONFIG_KEY = 'gcode-simulator-last-config-v2';
const INTERPRET_DELAY_MS = 350;
const ALIGN_DELAY_MS = 120;
const REPORT_DELAY_MS = 350;
const TOAST_MS = 3500;
/** The default machine configuration (the core's) runs two channels. */
const DEFAULT_HAS_TWO_CHANNELS = true;
const FIT_AFTER_CONFIG_MS = 120;
const K1_COLOR = '#00E5FF';
const K2_COLOR = '#FF6D00';
const SINGLE_COLOR = '#60a5fa';

type Channel = 1 | 2;

export interface EditorWorkspaceProps {
  gcode: string;
  gcode2?: string;
  onGcodeChange(text: string): void;
  onGcodeChange2(text: string): void;
  onTwoChannelsChange?(twoChannels: boolean): void;
}

export interface SetupSheetInput {
  rawK1: string;
  rawK2: string;
  movesK1: Move[];
  movesK2: Move[];
  isDual: boolean;
  k1t: ChannelTransform;
  k2t: ChannelTransform;
  syncPoints: SyncPoint[];
  isOptimizeMode: boolean;
  isCostAnalysisMode: boolean;
  /** The control the texts are written for: what some of their words mean depends on it. */
  dialect: string;
  mitsubishiGCodeList: number;
}

/** What the tools mounted in the workspace use of it. */
export interface WorkspaceApi {
  setChannelText(channel: Channel, text: string): void;
  showToast(text: string): void;
  resetChannelCostOverrides(channel: Channel): void;
  /** Writes the setup sheet hand-over; false (with the status band) when it could not be stored. */
  writeSetupSheet(): boolean;
  saveMachineConfig(config: MachineConfig): void;
  editor(channel: Channel): EditorHandle | null;
  replaceEditorText(channel: Channel, text: string): string;
  insertAtCursor(text: string): void;
  /** Folder of the last file dropped into K1 through the shell ("" before one). */
  k1Folder(): string;
  costOverrides(channel: Channel): Record<string, CostOverride>;
  /** Shows the two channels row against row at their sync points (two-channel mode). */
  setAlignedView(on: boolean): void;
  /**
   * Optimise mode as the pipeline sees it: entering runs two channels with an
   * empty K2, leaving empties K2 and runs one channel (neither is stored).
   */
  setOptimizeMode(on: boolean): void;
  setCostAnalysisMode(on: boolean): void;
  /** A dialog that covers the drop overlay opened or closed; drops are ignored while one is open. */
  setDropBlocker(dialog: 'offset' | 'machineConfig' | 'find', open: boolean): void;
}

const WorkspaceContext = createContext<WorkspaceApi | null>(null);
export const useWorkspace = () => useContext(WorkspaceContext);

function useCoreReady(): boolean {
  const [ready, setReady] = useState(coreReady());
  useEffect(() => {
    if (ready) return;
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

/** `value`, following it `ms` after its last change. */
function useDelayed<T>(value: T, ms: number): T {
  const [delayed, setDelayed] = useState(value);
  useEffect(() => {
    if (delayed === value) return;
    const id = setTimeout(() => setDelayed(value), ms);
    return () => clearTimeout(id);
  }, [value, ms]);
  return delayed;
}

const NO_MOVES: Move[] = [];
const EMPTY_VALUES: ReadonlyMap<number, number> = new Map();
const EMPTY_BOUNDS = { minX: 0, maxX: 0, minZ: 0, maxZ: 0 };

function readConfig(): MachineConfig {
  try {
    return readLastConfig(readStorage(CONFIG_KEY)) ?? defaultMachineConfig();
  } catch {
    return defaultMachineConfig();
  }
}

const isFileDrag = (e: DragEvent) => {
  const types = e.dataTransfer?.types;
  return !types || types.length === 0 || Array.from(types).includes('Files');
};

export function EditorWorkspace(props: EditorWorkspaceProps) {
  const { t } = useLang();
  const light = useLightRoot();
  const ready = useCoreReady();
  const propsRef = useRef(props);
  propsRef.current = props;

  // ---- texts -------------------------------------------------------------------------
  const [texts, setTexts] = useState<[string, string]>(() => [
    normalizeLineEnds(props.gcode),
    normalizeLineEnds(props.gcode2 ?? ''),
  ]);
  const textsRef = useRef(texts);
  textsRef.current = texts;

  // Playback's read-outs learn of the pause and the cleared waits through it.
  const playbackRef = useRef<PlaybackController | null>(null);
  // `fromEditor`: the editor's own text, whose lines are always LF already (a
  // long program is then not scanned again on every key).
  const setChannelText = useCallback((channel: Channel, text: string, fromEditor = false) => {
    const next = fromEditor ? text : normalizeLineEnds(text);
    setTexts((cur) => {
      if (cur[channel - 1] === next) return cur;
      const out: [string, string] = [cur[0], cur[1]];
      out[channel - 1] = next;
      textsRef.current = out;
      return out;
    });
    if (coreReady()) {
      try {
        pausePlayback();
        clearSyncWaits();
        playbackRef.current?.refresh();
      } catch (e) {
        console.error(e);
      }
    }
  }, []);

  // New values from the frame are taken over; our own reports coming back are not.
  const reported = useRef<[string | null, string | null]>([null, null]);
  useEffect(() => {
    if (props.gcode !== reported.current[0] && normalizeLineEnds(props.gcode) !== textsRef.current[0]) setChannelText(1, props.gcode);
  }, [props.gcode]);
  useEffect(() => {
    const g2 = props.gcode2 ?? '';
    if (g2 !== reported.current[1] && normalizeLineEnds(g2) !== textsRef.current[1]) setChannelText(2, g2);
  }, [props.gcode2]);
  useEffect(() => {
    const id = setTimeout(() => {
      reported.current[0] = texts[0];
      propsRef.current.onGcodeChange(texts[0]);
    }, REPORT_DELAY_MS);
    return () => clearTimeout(id);
  }, [texts[0]]);
  useEffect(() => {
    const id = setTimeout(() => {
      reported.current[1] = texts[1];
      propsRef.current.onGcodeChange2(texts[1]);
    }, REPORT_DELAY_MS);
    return () => clearTimeout(id);
  }, [texts[1]]);

  const interp1 = useDelayed(texts[0], INTERPRET_DELAY_MS);
  const interp2 = useDelayed(texts[1], INTERPRET_DELAY_MS);
  const align1 = useDelayed(texts[0], ALIGN_DELAY_MS);
  const align2 = useDelayed(texts[1], ALIGN_DELAY_MS);

  // ---- configuration and modes ---------------------------------------------------------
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
    props.onTwoChannelsChange?.(twoChannel);
  }, [twoChannel]);
  const k1t = useMemo(() => (effective ? channelTransform(effective, 1) : null), [effective]);
  const k2t = useMemo(() => (effective ? channelTransform(effective, 2) : null), [effective]);

  // ---- pipeline ------------------------------------------------------------------------
  const macros = useMacroVariables({ textK1: interp1, textK2: interp2, is2ch: twoChannel, dialect: config?.cncDialect ?? null, ready });
  // A long program runs in slices between the page's other work; the last
  // finished result stays drawn until the new one is ready.
  const pipelineInput = useMemo<PipelineInput | null>(
    () =>
      ready && config
        ? {
            textK1: interp1,
            textK2: interp2,
            config,
            optimizeMode,
            macroScope: macros.scope,
            userValuesK1: macros.userValuesK1,
            userValuesK2: macros.userValuesK2,
          }
        : null,
    [ready, config, optimizeMode, interp1, interp2, macros.scope, macros.userValuesK1, macros.userValuesK2],
  );
  const summary = usePipelineSummary(pipelineInput);
  const gen1 = summary?.k1.generation ?? -1;
  const gen2 = summary?.k2.generation ?? -1;
  const moves1 = useMemo(() => (summary && summary.k1.moveCount > 0 ? pipelineMoves(1) : NO_MOVES), [gen1]);
  const moves2 = useMemo(
    () => (summary && twoChannel && summary.k2.moveCount > 0 ? pipelineMoves(2) : NO_MOVES),
    [gen2, twoChannel],
  );
  const syncPoints = summary?.syncPoints ?? [];

  // ---- view ----------------------------------------------------------------------------
  const canvasRef = useRef<ToolpathCanvasHandle>(null);
  const [keepView, setKeepView] = useState(false);
  // Every overlay change made through the panel or the import lands here: the
  // turning cycle generator empties its contour chains at this point.
  const onDxfOverlayEdited = () => cam.onOverlayEdited();
  const dxf = useDxfOverlays({ twoChannel, canvas: () => canvasRef.current, onOverlayEdited: () => onDxfOverlayEdited() });
  const [canvasMenu, setCanvasMenu] = useState<{ x: number; y: number } | null>(null);
  // The turning cycle's picking learns which move a right click hit; the ref
  // keeps this callback's identity, so the canvas is not repainted per render.
  const canvasHitRef = useRef<(hit: CanvasHit | null) => void>(() => {});
  const onCanvasContextMenu = useCallback((x: number, y: number, hit?: CanvasHit | null) => {
    canvasHitRef.current(hit ?? null);
    setCanvasMenu({ x, y });
  }, []);
  // The engine follows the configuration, the final moves and the sync points;
  // it owns the steps, active lines and selections.
  const playback = useWorkspacePlayback({
    ready,
    config: effective,
    twoChannel,
    optimizeMode,
    light,
    summary,
    syncPoints,
    interpreted: [interp1, interp2],
    texts,
    moves1,
    moves2,
    names: [
      (optimizeMode ? t('rptOriginal') : t('k1Name')) ?? '',
      (optimizeMode ? t('rptOptimized') : t('k2Name')) ?? '',
    ],
    canvas: () => canvasRef.current,
    hasOverlay: dxf.hasOverlay,
    canvasKeysBefore: (e) => dxf.canvasKeysBefore(e) || cam.keysBefore(e),
    onMachineConfig: () => machineDialog.open(),
    scrollEditorsTop: () => {
      editor1.current?.setScrollTop(0);
      editor2.current?.setScrollTop(0);
    },
  });
  playbackRef.current = playback.controller;
  const showView = moves1.length > 0 || (twoChannel && moves2.length > 0) || keepView || dxf.hasOverlay;

  const onLineClick = (channel: Channel) => (line: number) => playback.controller.selectLine(channel, line);
  const onSyncDoubleClick = (text: string) => playback.controller.jumpToSyncPoint(text);
  const onMoveSelect = useCallback((index: number | null, line?: number, channel?: 1 | 2) => {
    if (index !== null && line !== undefined) playbackRef.current?.selectLine(channel ?? 1, line);
  }, []);

  // ---- aligned view ----------------------------------------------------------------------
  // Paired from the same copies of the texts it shows: the pipeline's sync
  // points follow the texts later, and rows paired by them would show a line
  // just typed against the wrong partner until then.
  const aligned = useMemo<AlignedView | null>(() => {
    if (!ready || !alignedOn || !twoChannel || optimizeMode || !config) return null;
    try {
      const pairs = pairSyncPoints(align1, align2, config)
        .filter((p) => p.status === 'paired' && p.k1 && p.k2)
        .map((p) => [p.k1!.lineNumber, p.k2!.lineNumber] as [number, number])
        .sort((a, b) => a[0] - b[0]);
      const usable = clampPairs(pairs, lineCount(align1), lineCount(align2));
      if (usable.length === 0) return null;
      return buildAlignedView(align1, align2, usable);
    } catch (e) {
      console.error(e);
      return null;
    }
  }, [ready, alignedOn, twoChannel, optimizeMode, config, align1, align2]);
  const sync1 = useMemo(() => new Set(aligned?.syncNums1 ?? []), [aligned]);
  const sync2 = useMemo(() => new Set(aligned?.syncNums2 ?? []), [aligned]);

  // ---- editors ------------------------------------------------------------------------
  const editor1 = useRef<EditorHandle | null>(null);
  const closeSnippets = useRef<() => void>(() => {});
  // Read at every Tab, so a snippet saved a moment ago expands at once.
  const snippetTrigger = useCallback((word: string) => triggerCode(word, allSnippets()), []);
  const editor2 = useRef<EditorHandle | null>(null);
  const lastFocused = useRef<Channel>(1);
  const focusedNow = useRef<Channel | null>(null);
  const onFocus = (channel: Channel) => (focused: boolean) => {
    if (focused) {
      focusedNow.current = channel;
      lastFocused.current = channel;
    } else if (focusedNow.current === channel) focusedNow.current = null;
  };
  const onAlignScroll = (channel: Channel) => (top: number) => {
    if (focusedNow.current !== null) return;
    (channel === 1 ? editor2 : editor1).current?.setScrollTop(top);
  };

  // ---- status band -----------------------------------------------------------------------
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

  // ---- cost overrides --------------------------------------------------------------------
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

  // ---- files -----------------------------------------------------------------------------
  const [sources, setSources] = useState<[SourceFile | null, SourceFile | null]>([null, null]);
  const sourcesRef = useRef(sources);
  sourcesRef.current = sources;
  // The text of each channel as last loaded, saved or made new: a channel whose
  // text differs holds unsaved work.
  const [savedTexts, setSavedTexts] = useState<[string, string]>(() => [texts[0], texts[1]]);
  const markSaved = (channel: Channel, text: string) =>
    setSavedTexts((cur) => (channel === 1 ? [normalizeLineEnds(text), cur[1]] : [cur[0], normalizeLineEnds(text)]));
  const [k1Folder, setK1Folder] = useState('');
  const setSource = (channel: Channel, source: SourceFile | null) =>
    setSources((cur) => (channel === 1 ? [source, cur[1]] : [cur[0], source]));
  // Counts each channel's loads, drops and News: each starts its editor afresh.
  const [sessions, setSessions] = useState<[number, number]>([0, 0]);
  const newSession = (channel: Channel) => setSessions((cur) => (channel === 1 ? [cur[0] + 1, cur[1]] : [cur[0], cur[1] + 1]));
  const loadInto = (channel: Channel, text: string, source: SourceFile) => {
    setChannelText(channel, text);
    newSession(channel);
    markSaved(channel, text);
    setSource(channel, source);
    resetChannelCostOverrides(channel);
  };
  const onLoaded = (channel: Channel) => (text: string, source: SourceFile) => {
    loadInto(channel, text, source);
    setKeepView(false);
  };
  const onNew = (channel: Channel) => () => {
    setChannelText(channel, '');
    newSession(channel);
    markSaved(channel, '');
    setSource(channel, null);
    resetChannelCostOverrides(channel);
    setKeepView(true);
    dxf.removeForNew(channel);
  };

  // ---- unsaved work on close ---------------------------------------------------------
  const unsaved = ([1, 2] as const).filter((ch) => texts[ch - 1] !== savedTexts[ch - 1]);
  const saveName = (channel: Channel) =>
    twoRef.current ? (channel === 1 ? 'program_K1.nc' : 'program_K2.nc') : 'program.nc';
  useCloseGuard({
    prompt: unsaved.length === 0 ? null : {
      title: t('unsavedTitle') ?? '',
      message: fillPlaceholders(t('unsavedMessage'), { channels: unsaved.map((ch) => t(ch === 1 ? 'k1Name' : 'k2Name') ?? `K${ch}`).join(', ') }),
      save: t('unsavedSave') ?? '',
      discard: t('unsavedDiscard') ?? '',
      cancel: t('unsavedCancel') ?? '',
    },
    saveAll: async () => {
      for (const channel of [1, 2] as const) {
        const text = textsRef.current[channel - 1];
        if (text === savedTexts[channel - 1]) continue;
        const source = sourcesRef.current[channel - 1];
        if (source?.handle) {
          await writeOrDownload(text, source.filename, source.handle);
        } else {
          const chosen = await saveWithPicker(text, source?.filename ?? saveName(channel));
          if (!chosen) return false;
          setSource(channel, chosen);
        }
        markSaved(channel, text);
      }
      return true;
    },
  });

  // ---- drops ----------------------------------------------------------------------------
  const rootRef = useRef<HTMLDivElement>(null);
  const [dropTarget, setDropTarget] = useState<DropTarget | null>(null);
  // Dialogs that cover the drop overlay (offset, machine configuration, find);
  // their owners set these flags.
  const blockingDialogs = useRef({ offset: false, machineConfig: false, find: false });
  const dropsBlocked = () => {
    const b = blockingDialogs.current;
    return b.offset || b.machineConfig || b.find;
  };
  const twoRef = useRef(twoChannel);
  twoRef.current = twoChannel;
  const sideAt = (clientX: number): DropTarget => {
    const r = rootRef.current?.getBoundingClientRect();
    return r ? dropSide(clientX, r.left, r.width, twoRef.current) : 'k1';
  };
  /** The extension rule and the multiple-files note; false when the drop is refused. */
  const acceptDropName = (name: string, count: number): boolean => {
    if (!isProgramFileName(name)) {
      showToast(t('dropInvalidExt') ?? '');
      return false;
    }
    if (count > 1) showToast(t('dropMultipleFiles') ?? '');
    return true;
  };

  const loadDroppedPaths = async (paths: readonly string[], position: { x: number; y: number } | undefined) => {
    if (paths.length === 0) return;
    const path = paths[0];
    if (!acceptDropName(path, paths.length)) return;
    const scale = window.devicePixelRatio || 1;
    const target = position ? sideAt(position.x / scale) : 'k1';
    const channel: Channel = target === 'k2' && twoRef.current ? 2 : 1;
    let text: string;
    try {
      text = checkProgramText(await invoke<string>('read_file_content', { path }), baseName(path));
    } catch (e) {
      showToast(refusalText(t, e instanceof FileRefusedError ? e : shellReadRefusal(baseName(path), e)));
      return;
    }
    loadInto(channel, text, { filename: baseName(path), handle: null });
    if (channel === 1) setK1Folder(folderOf(path));
  };
  const loadDropRef = useRef(loadDroppedPaths);
  loadDropRef.current = loadDroppedPaths;

  // Inside the shell the window's drag events arrive from the shell.
  useEffect(() => {
    if (!inShell()) return;
    let stop: (() => void) | null = null;
    let gone = false;
    listen<DragDropPayload>(DRAG_DROP_EVENT, (p) => {
      const scale = window.devicePixelRatio || 1;
      if (p.type === 'over') {
        if (!dropsBlocked() && p.position) setDropTarget(sideAt(p.position.x / scale));
      } else if (p.type === 'drop') {
        setDropTarget(null);
        if (!dropsBlocked()) void loadDropRef.current(p.paths ?? [], p.position);
      } else setDropTarget(null);
    }).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      },
      (e) => console.error(e),
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  // In a plain browser a file dragged anywhere in the window must never make
  // the browser open it in place of the editor.
  useEffect(() => {
    if (inShell()) return;
    const guard = (e: DragEvent) => {
      if (isFileDrag(e)) e.preventDefault();
    };
    window.addEventListener('dragover', guard);
    window.addEventListener('drop', guard);
    return () => {
      window.removeEventListener('dragover', guard);
      window.removeEventListener('drop', guard);
    };
  }, []);

  const onDragOver = (e: DragEvent) => {
    if (inShell() || !isFileDrag(e)) return;
    e.preventDefault();
    if (dropsBlocked()) {
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'none';
      return;
    }
    const side = sideAt(e.clientX);
    if (side !== dropTarget) setDropTarget(side);
  };
  const onDragLeave = (e: DragEvent) => {
    if (inShell()) return;
    const to = e.relatedTarget as Node | null;
    if (!to || !rootRef.current?.contains(to)) setDropTarget(null);
  };
  const onDrop = async (e: DragEvent) => {
    if (inShell()) return;
    e.preventDefault();
    const target = dropTarget ?? sideAt(e.clientX);
    setDropTarget(null);
    if (dropsBlocked()) return;
    const dt = e.dataTransfer;
    let file: File | null = dt?.files?.[0] ?? null;
    if (!file && dt?.items) {
      for (const item of Array.from(dt.items)) {
        if (item.kind === 'file') {
          file = item.getAsFile();
          if (file) break;
        }
      }
    }
    if (!file) {
      console.warn('Drop: no file received');
      return;
    }
    if (!acceptDropName(file.name, dt?.files?.length ?? 1)) return;
    let text: string;
    try {
      text = await readProgramFile(file);
    } catch (err) {
      if (err instanceof FileRefusedError) showToast(refusalText(t, err));
      else console.error(err);
      return;
    }
    if (text === '') return;
    const channel: Channel = target === 'k2' && twoRef.current ? 2 : 1;
    loadInto(channel, text, { filename: file.name, handle: null });
  };

  // The keypad's decimal key always types ".", whatever the keyboard layout.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.code !== 'NumpadDecimal') return;
      e.preventDefault();
      const el = document.activeElement;
      if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) {
        try {
          el.setRangeText('.', el.selectionStart ?? el.value.length, el.selectionEnd ?? el.value.length, 'end');
        } catch {
          return; // inputs without a selection (numbers) take no text this way
        }
        el.dispatchEvent(new Event('input', { bubbles: true }));
        return;
      }
      for (const handle of [editor1.current, editor2.current]) {
        if (handle?.hasFocus()) {
          handle.type('.');
          return;
        }
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  // ---- tools' entry points ------------------------------------------------------------------
  const handoverRef = useRef<() => SetupSheetInput | null>(() => null);
  handoverRef.current = () =>
    k1t && k2t
      ? {
          rawK1: textsRef.current[0],
          rawK2: twoChannel ? textsRef.current[1] : '',
          movesK1: moves1,
          movesK2: twoChannel ? moves2 : [],
          isDual: twoChannel,
          k1t,
          k2t,
          syncPoints,
          isOptimizeMode: optimizeMode,
          isCostAnalysisMode: costAnalysisMode,
          dialect: effective?.cncDialect ?? 'fanuc',
          mitsubishiGCodeList: effective?.mitsubishiGCodeList ?? 3,
        }
      : null;

  const folderRef = useRef(k1Folder);
  folderRef.current = k1Folder;
  const overridesRef = useRef(overrides);
  overridesRef.current = overrides;
  const api = useMemo<WorkspaceApi>(() => ({
    k1Folder: () => folderRef.current,
    setAlignedView: (on) => setAlignedOn(on),
    setOptimizeMode: (on) => {
      setOptimizeModeState(on);
      setStoredConfig((c) => (c ? { ...c, mode: on ? '2-channel' : '1-channel' } : c));
      setChannelText(2, '');
    },
    setCostAnalysisMode: (on) => setCostAnalysisMode(on),
    setDropBlocker: (dialog, open) => {
      blockingDialogs.current[dialog] = open;
      if (open) setDropTarget(null);
    },
    costOverrides: (channel) => overridesRef.current[channel - 1],
    setChannelText,
    showToast,
    resetChannelCostOverrides,
    writeSetupSheet: () => {
      const input = handoverRef.current();
      const ok = !!input && writeSetupSheetInput(globalThis.localStorage, () => pipelineSetupSheetInput(input));
      if (!ok) showToast(t('handoverFailed') ?? '');
      return ok;
    },
    saveMachineConfig: (next) => {
      setStoredConfig(next);
      writeStorage(CONFIG_KEY, JSON.stringify(next));
      setTimeout(() => canvasRef.current?.fitToScreen(), FIT_AFTER_CONFIG_MS);
    },
    editor: (channel) => (channel === 1 ? editor1 : editor2).current,
    replaceEditorText: (channel, text) => {
      const handle = (channel === 1 ? editor1 : editor2).current;
      if (!handle || (channel === 2 && !twoRef.current)) return text;
      return handle.replace(normalizeLineEnds(text));
    },
    insertAtCursor: (text) => {
      const channel = lastFocused.current === 2 && twoRef.current ? 2 : 1;
      (channel === 1 ? editor1 : editor2).current?.insert(normalizeLineEnds(text));
      closeSnippets.current();
    },
  }), []);
  const find = useFindReplace({ k1Code: texts[0], k2Code: texts[1], is2ch: twoChannel, editor: api.editor, setChannelText });
  blockingDialogs.current.find = find.isOpen;
  const machineDialog = useMachineConfigDialog({ config, isOptimizeMode: optimizeMode, onSave: api.saveMachineConfig });
  const cam = useCamWorkflow({
    overlay1: dxf.overlay1, overlay2: dxf.overlay2, config: effective, twoChannel, texts,
    editor: (channel) => (channel === 1 ? editor1 : editor2).current, setChannelText, openMachineConfig: machineDialog.open,
  });
  canvasHitRef.current = cam.onCanvasHit;
  blockingDialogs.current.machineConfig = machineDialog.isOpen;
  const statistics = useStatisticsPanel({ moves1, moves2, is2ch: twoChannel, machineConfig: config, syncPoints, fromPipeline: true });
  const costMode = useCostAnalysisMode({ costAnalysisMode, setCostAnalysisMode, optimizeMode, rawProgram: texts[0], moves: moves1, fromPipeline: true, costOverrides: overrides[0] });
  const optimize = useOptimizeMode({
    optimizeMode, twoChannel, texts, moves1, moves2, syncPoints, costOverrides: overrides, k1Folder,
    setOptimizeMode: api.setOptimizeMode, setCostAnalysisMode: api.setCostAnalysisMode, resetChannelCostOverrides,
    onEntered: costMode.optimizeModeTurnedOn,
  });
  const snippets = useSnippetLibrary({
    selectedCode: () => {
      const channel = lastFocused.current === 2 && twoRef.current ? 2 : 1;
      return (channel === 1 ? editor1 : editor2).current?.selectedText() ?? '';
    },
    onInsert: api.insertAtCursor,
  });
  closeSnippets.current = snippets.close;
  const dxfExport = useDxfExport({ k1t, k2t: twoChannel ? k2t : null, showToast });
  const checks = useChecks({
    texts: () => textsRef.current,
    twoChannel,
    config,
    optimizeMode,
    onJumpToLine: (line, channel) => {
      const ch = channel === 'K2' ? 2 : 1;
      playbackRef.current?.showLine(ch, line);
      (ch === 1 ? editor1 : editor2).current?.showLine(line);
    },
  });
  const reading = effective
    ? { dialect: effective.cncDialect, enableGoto: effective.enableGoto, mitsubishiGCodeList: effective.mitsubishiGCodeList }
    : undefined;
  const textTools = useTextTools({ api, is2ch: twoChannel, isOptimizeMode: optimizeMode, k1Code: texts[0], k2Code: texts[1], reading });

  const toggleAligned = useCallback(() => setAlignedOn((on) => !on), []);

  // ---- layout ----------------------------------------------------------------------------
  const [rightPct, setRightPct] = useState(35);
  const rowRef = useRef<HTMLDivElement>(null);
  const onSplitterDown = (e: MouseEvent) => {
    e.preventDefault();
    const move = (ev: MouseEvent) => {
      const r = rowRef.current?.getBoundingClientRect();
      if (!r || r.width < 1) return;
      const pct = Math.round((1 - (ev.clientX - r.left) / r.width) * 100);
      setRightPct(Math.min(60, Math.max(20, pct)));
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };

  const channelName = (channel: Channel) =>
    optimizeMode ? t(channel === 1 ? 'rptOriginal' : 'rptOptimized') : t(channel === 1 ? 'k1Name' : 'k2Name');
  const headerText = (channel: Channel) => {
    if (optimizeMode) return channel === 1 ? 'Original' : 'Optimized';
    const dir = config?.[channel === 1 ? 'k1' : 'k2'].xDirection === 'bottom-up' ? 'bottomUpShort' : 'topDownShort';
    return `${t(channel === 1 ? 'k1Name' : 'k2Name')} — ${t(channel === 1 ? 'leftTurret' : 'rightTurret')} (X: ${t(dir)})`;
  };
  const headerColor = (channel: Channel) => (channel === 1 ? K1_COLOR : optimizeMode ? '#fb923c' : K2_COLOR);

  const undoRedo = (channel: Channel) => {
    const handle = () => (channel === 1 ? editor1 : editor2).current;
    const color = twoChannel ? (channel === 1 ? K1_COLOR : K2_COLOR) : SINGLE_COLOR;
    const style = { background: 'transparent', border: 'none', color, cursor: 'pointer', fontSize: '12px', padding: '0 4px' };
    return (
      <span style={{ marginLeft: 'auto', display: 'flex', whiteSpace: 'nowrap' }}>
        <button type="button" title="Undo" data-action="undo" style={style} onMouseDown={(e) => e.preventDefault()} onClick={() => handle()?.undo()}>
          ←
        </button>
        <button type="button" title="Redo" data-action="redo" style={style} onMouseDown={(e) => e.preventDefault()} onClick={() => handle()?.redo()}>
          →
        </button>
      </span>
    );
  };
  const fileBar = (channel: Channel) => {
    const color = twoChannel ? (channel === 1 ? K1_COLOR : K2_COLOR) : SINGLE_COLOR;
    return (
      <div style={{ flex: 1, minWidth: 0, padding: '3px 6px', borderTop: `2px solid ${color}`, background: 'var(--bg-secondary)' }}>
        <FileToolbar
          channel={channel === 1 ? 'k1' : 'k2'}
          accentColor={color}
          sourceFile={sources[channel - 1]}
          defaultSaveName={twoChannel ? (channel === 1 ? 'program_K1.nc' : 'program_K2.nc') : 'program.nc'}
          getContent={() => textsRef.current[channel - 1]}
          onLoaded={onLoaded(channel)}
          onRefused={(r) => showToast(refusalText(t, r))}
          onSourceUpdate={(s) => setSource(channel, s)}
          onSaved={(text) => markSaved(channel, text)}
          onNew={onNew(channel)}
          extraButtons={undoRedo(channel)}
          noWrapper
        />
      </div>
    );
  };
  // Counted once per text, not on every render of the status lines.
  // The editors count their own lines; the aligned view's rows are not the program's.
  const [editorLines, setEditorLines] = useState<[number, number]>([1, 1]);
  const onLineCount = (channel: Channel) => (n: number) =>
    setEditorLines((cur) => (cur[channel - 1] === n ? cur : channel === 1 ? [n, cur[1]] : [cur[0], n]));
  const lines1 = useMemo(() => (aligned ? lineCount(texts[0]) : editorLines[0]), [aligned, aligned && texts[0], editorLines[0]]);
  const lines2 = useMemo(() => (aligned ? lineCount(texts[1]) : editorLines[1]), [aligned, aligned && texts[1], editorLines[1]]);
  const editorColumn = (channel: Channel) => {
    const text = texts[channel - 1];
    const src = sources[channel - 1];
    const al = aligned;
    return (
      <div class="vq-editor-column" data-channel={channel === 1 ? 'k1' : 'k2'} style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', background: 'var(--bg-primary)' }}>
        <div style={{ display: 'flex', alignItems: 'center', padding: '3px 8px', fontSize: '10px', fontWeight: 700, background: 'var(--bg-secondary)', gap: '6px' }}>
          <span
            title={twoChannel ? headerText(channel) : (t('gcodeEditorLabel') ?? '').toUpperCase()}
            style={{ color: twoChannel ? headerColor(channel) : 'var(--text-secondary)', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', minWidth: 0 }}
          >
            {twoChannel ? headerText(channel) : (t('gcodeEditorLabel') ?? '').toUpperCase()}
          </span>
          {src && (
            <span title={src.filename} style={{ marginLeft: 'auto', fontSize: '9px', fontFamily: 'monospace', fontWeight: 400, color: 'var(--text-muted)', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
              {src.filename}
            </span>
          )}
        </div>
        <PlaybackEditorLine controller={playback.controller} channel={channel}>
          {(activeLine) => (
        <GCodeEditor
          code={text}
          onChange={(v) => setChannelText(channel, v, true)}
          onLineCount={onLineCount(channel)}
          activeLine={activeLine}
          onLineClick={onLineClick(channel)}
          onDoubleClick={twoChannel ? onSyncDoubleClick : undefined}
          displayCode={al ? (channel === 1 ? al.displayCode1 : al.displayCode2) : null}
          lineMap={al ? (channel === 1 ? al.lineMap1 : al.lineMap2) : null}
          alignedText={al ? (channel === 1 ? align1 : align2) : null}
          syncLineNumbers={channel === 1 ? sync1 : sync2}
          editorRef={channel === 1 ? editor1 : editor2}
          onFocusChange={onFocus(channel)}
          highlightColor={channel === 2 ? '#f97316' : '#3b82f6'}
          frozenSelection={textTools.frozen[channel - 1]}
          onAlignScroll={onAlignScroll(channel)}
          light={light}
          snippetTrigger={snippetTrigger}
          session={sessions[channel - 1]}
        />
          )}
        </PlaybackEditorLine>
        <div class="vq-editor-status" style={{ height: '22px', lineHeight: '22px', padding: '0 8px', fontSize: '11px', fontFamily: 'monospace', color: 'var(--text-muted)', background: 'var(--bg-secondary)' }}>
          <PlaybackEditorLine controller={playback.controller} channel={channel}>
            {(activeLine) => `${channelName(channel) ?? ''} ln ${activeLine ?? 1} / ${channel === 1 ? lines1 : lines2}`}
          </PlaybackEditorLine>
        </div>
      </div>
    );
  };

  const overlayHalf = (channel: Channel) => {
    const lit = dropTarget === (channel === 1 ? 'k1' : 'k2');
    const color = channel === 1 ? K1_COLOR : K2_COLOR;
    return (
      <div
        class="vq-drop-half"
        data-channel={channel === 1 ? 'k1' : 'k2'}
        data-lit={lit ? 'true' : 'false'}
        style={{
          flex: 1, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', gap: '8px',
          background: lit ? `${color}1a` : 'transparent', border: lit ? `2px solid ${color}b3` : '2px solid transparent',
          color, fontWeight: 700,
        }}
      >
        {lit && (
          <>
            <div style={{ fontSize: '48px' }}>⬇</div>
            <div>{`${channelName(channel) ?? ''}${optimizeMode ? '' : ` — ${t(channel === 1 ? 'leftTurret' : 'rightTurret')}`}`}</div>
            <div style={{ fontSize: '12px', fontWeight: 400 }}>{t('dropForLoad')}</div>
          </>
        )}
      </div>
    );
  };

  return (
    <WorkspaceContext.Provider value={api}>
      <div
        ref={rootRef}
        class="vq-workspace"
        data-two-channel={twoChannel ? 'true' : 'false'}
        onDragOver={onDragOver}
        onDragLeave={onDragLeave}
        onDrop={onDrop}
        style={{ position: 'absolute', inset: 0, display: 'flex', flexDirection: 'column' }}
      >
        <div ref={rowRef} style={{ flex: 1, minHeight: 0, display: 'flex' }}>
          <div class="vq-left" style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>
            {playback.aboveView}
            <div class="vq-view-area" style={{ flex: 1, minHeight: 0, position: 'relative' }}>
              {showView && summary ? (
                <PlaybackCanvas
                  controller={playback.controller}
                  ref={canvasRef}
                  moves={moves1}
                  moves2={twoChannel ? moves2 : NO_MOVES}
                  bounds={summary.viewBounds ?? EMPTY_BOUNDS}
                  onMoveSelect={onMoveSelect}
                  {...playback.canvasProps}
                  k1XSign={k1t?.xSign}
                  k1ZSign={k1t?.zSign}
                  k2XSign={k2t?.xSign}
                  k2ZSign={k2t?.zSign}
                  k2ZAdd={k2t?.zAdd}
                  isOptimizeMode={optimizeMode}
                  optimizeDiff={optimize.diff}
                  {...dxf.canvasProps}
                  {...cam.canvasProps}
                  onCanvasContextMenu={onCanvasContextMenu}
                  hideEmptyHint={dxf.hasOverlay}
                />
              ) : (
                <EmptyHint twoChannel={twoChannel} />
              )}
            </div>
            {playback.belowView}
          </div>
          <div
            class="vq-splitter"
            onMouseDown={onSplitterDown}
            style={{ width: '4px', cursor: 'col-resize', background: 'var(--border)', flexShrink: 0 }}
          />
          <div class="vq-right" style={{ width: `${rightPct}%`, minWidth: 0, display: 'flex', flexDirection: 'column' }}>
            {playback.fitBar}
            <WorkspaceMenuBar
              is2ch={twoChannel}
              syncPoints={syncPoints}
              channelNames={{ k1: channelName(1) ?? '', k2: channelName(2) ?? '' }}
              onWriteSetupSheet={api.writeSetupSheet}
              misc={{ onMachineConfig: machineDialog.open, optimize: optimize.entry, cost: costMode.miscEntry, onToggleOverlay: dxf.togglePanel, overlayOpen: dxf.panelOpen, onRegenerate: cam.miscRegenerate }}
              runChecks={checks.runChecks}
              checkActive={checks.checkActive}
              findings={checks.findings}
              tools={{ statistics: { run: statistics.toggle, active: statistics.isOpen }, find: { run: find.toggle, active: find.isOpen }, variables: { run: macros.toggle, active: macros.isOpen }, align: { run: toggleAligned, active: alignedOn }, sync: { run: playback.actions.toggleSyncTable, active: playback.controls.syncTableShown }, snippet: { run: snippets.toggle, active: snippets.isOpen }, exportDxf: { run: dxfExport.open }, cam: { run: cam.start }, ...textTools.tools }}
              actions={{
                'tool-sync': playback.actions.toggleSyncTable,
                'view-coords': playback.actions.toggleCoords,
                find: find.openFind,
                'find-replace': find.openFindReplace,
                'tool-variables': macros.toggle,
                'tool-statistics': statistics.toggle,
                'tool-optimize-mode': optimize.toggle,
                'tool-snippet': snippets.toggle,
                'tool-check': checks.showStored,
                'tool-align': toggleAligned,
                'tool-export-dxf': dxfExport.open,
                'tool-cost-analysis': costMode.toggleCostAnalysisMode,
                'tool-cam': cam.start,
                'view-fit': () => canvasRef.current?.fitToWorkpiece(),
                'view-fit-ch1': () => canvasRef.current?.fitToK1(),
                'view-fit-ch2': () => canvasRef.current?.fitToK2(),
                'view-fit-both': () => canvasRef.current?.fitToWorkpiece(),
                ...textTools.actions,
              }}
            />
            <div style={{ display: 'flex', gap: '1px' }}>
              {fileBar(1)}
              {twoChannel && fileBar(2)}
            </div>
            <ModeBanners
              optimizeMode={optimizeMode}
              costAnalysisMode={costAnalysisMode}
              onToggleOptimizeMode={optimize.toggle}
              onToggleCostAnalysisMode={costMode.toggleCostAnalysisMode}
              onOpenOptimizeReport={optimize.openReport}
              onOpenCostReport={costMode.openReport}
            />
            {toast !== null && (
              <div class="vq-toast" role="status" style={{ display: 'flex', alignItems: 'center', gap: '6px', padding: '4px 8px', background: 'rgba(220,38,38,0.9)', color: '#fff', fontSize: '11px' }}>
                <span>⚠</span>
                <span style={{ flex: 1 }}>{toast}</span>
                <button type="button" onClick={() => setToast(null)} style={{ background: 'transparent', border: 'none', color: '#fff', cursor: 'pointer' }}>
                  ✕
                </button>
              </div>
            )}
            <div style={{ flex: 1, minHeight: 0, display: 'flex', gap: '1px', background: 'var(--border)', position: 'relative' }}>
              {editorColumn(1)}
              {twoChannel && editorColumn(2)}
              {/* The statistics lie over the editors: beside them the panel
                  took its 480 px from the view, whose toolbar and transport
                  then no longer fitted a 1400 px window. */}
              {statistics.element && (
                <div class="vq-side-over">
                  <PanelBoundary name="statistics" inline>{statistics.element}</PanelBoundary>
                </div>
              )}
            </div>
          </div>
          <PanelBoundary name="checks" inline>{checks.element}</PanelBoundary>
        </div>
        <PanelBoundary name="find">{find.element}</PanelBoundary>
        <PanelBoundary name="snippets">{snippets.element}</PanelBoundary>
        <PanelBoundary name="macros">{macros.element}</PanelBoundary>
        <PanelBoundary name="machine-config">{machineDialog.element}</PanelBoundary>
        <PanelBoundary name="optimize">{optimize.element}</PanelBoundary>
        <PanelBoundary name="dxf-overlay">{dxf.element}</PanelBoundary>
        <PanelBoundary name="dxf-export">{dxfExport.element}</PanelBoundary>
        <PanelBoundary name="cost-analysis">{costMode.element}</PanelBoundary>
        <PanelBoundary name="cam">{cam.element}</PanelBoundary>
        {canvasMenu && (
          <CanvasMenu
            x={canvasMenu.x}
            y={canvasMenu.y}
            onClose={() => setCanvasMenu(null)}
            onMeasure={() => !playback.controls.measuring && playback.actions.toggleMeasuring()}
            onToggleOverlay={dxf.openPanel}
            onCam={cam.start}
            onRegenerate={cam.canvasMenuRegenerate}
          />
        )}
        <PanelBoundary name="text-tools">{textTools.element}</PanelBoundary>
        {dropTarget !== null && (
          <div class="vq-drop-overlay" style={{ position: 'absolute', inset: 0, display: 'flex', pointerEvents: 'none', zIndex: 50 }}>
            {overlayHalf(1)}
            {twoChannel && overlayHalf(2)}
          </div>
        )}
      </div>
    </WorkspaceContext.Provider>
  );
}

function EmptyHint({ twoChannel }: { twoChannel: boolean }): ComponentChildren {
  const { t } = useLang();
  return (
    <div class="vq-empty-view" style={{ position: 'absolute', inset: 0, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', gap: '6px', color: 'var(--text-muted)' }}>
      <div style={{ fontSize: '40px', opacity: 0.3 }}>⬡</div>
      <div style={{ fontSize: '13px' }}>{t('dragDropHint')}</div>
      <div style={{ fontSize: '11px' }}>{t(twoChannel ? 'dragDropHint2ch' : 'dragDropHint1ch')}</div>
    </div>
  );
}
