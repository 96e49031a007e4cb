// The main window's working area: the two channel texts, the machine
// configuration, the program pipeline that turns the texts into what the
// view draws, the file bars, the editors, file drops and the status band.
// The concerns of their own live in the hooks beside it (texts, frame sync,
// configuration, files and the close question, drops, the status band, cost
// overrides); this file wires them to the view, the tool windows and the layout.
import type { ComponentChildren } from 'preact';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useCoreReady } from '../core/useCoreReady';
import type { Move } from '../core/interpreter';
import { pipelineMoves, type PipelineInput } from '../core/pipeline';
import { usePipelineSummary } from './pipelineScheduler';
import { buildAlignedView, type AlignedView } from '../core/workspace';
import { pairSyncPoints } from '../core/sync';
import { pipelineSetupSheetInput } from '../core/pipeline-figures';
import { useLang } from '../i18n';
import { useLightRoot } from '../theme';
import type { CanvasHit, ToolpathCanvasHandle } from '../view';
import { PlaybackCanvas, PlaybackEditorLine, useWorkspacePlayback, type PlaybackController } from '../view/playback';
import { GCodeEditor } from './GCodeEditor';
import type { EditorHandle } from '../base/editor';
import { FileToolbar } from './FileToolbar';
import { CanvasMenu, ModeBanners, WorkspaceMenuBar } from './menus';
import { useMachineConfigDialog } from '../interpreter';
import { useCostAnalysisMode, useOptimizeMode, useStatisticsPanel } from '../reports';
import { allSnippets, triggerCode, useSnippetLibrary } from '../snippets';
import { useDxfExport, useDxfOverlays } from '../drawing';
import { useChecks } from '../tools/useChecks';
import { useTextTools } from '../tools/useTextTools';
import { useCamWorkflow } from '../cam';
import { useFindReplace } from './find';
import { useMacroVariables } from '../interpreter/macro';
import { refusalText, type SourceFile } from '../base/files';
import { lineCount, normalizeLineEnds } from '../base/text';
import { clampPairs, writeSetupSheetInput } from './text';
import type { Channel, EditorWorkspaceProps, SetupSheetInput, WorkspaceApi } from './api';
import { K1_COLOR, K2_COLOR, SINGLE_COLOR } from './channelColors';
import { mountPanels, type PanelMount } from './panelMounts';
import { useCostOverrides } from './useCostOverrides';
import { useFileDrop } from './useFileDrop';
import { useWorkspaceFiles } from './useWorkspaceFiles';
import { useStatusBand } from './useStatusBand';
import { useWorkspaceConfig } from './useWorkspaceConfig';
import { useWorkspaceText } from './useWorkspaceText';

const FIT_AFTER_CONFIG_MS = 120;

const NO_MOVES: Move[] = [];
const EMPTY_BOUNDS = { minX: 0, maxX: 0, minZ: 0, maxZ: 0 };

export function EditorWorkspace(props: EditorWorkspaceProps) {
  const { t } = useLang();
  const light = useLightRoot();
  const ready = useCoreReady();

  // ---- texts -------------------------------------------------------------------------
  // Playback's read-outs learn of the pause and the cleared waits through it.
  const playbackRef = useRef<PlaybackController | null>(null);
  const { texts, textsRef, setChannelText, interpreted: [interp1, interp2], aligning: [align1, align2] } =
    useWorkspaceText(props, playbackRef);

  // ---- configuration and modes ---------------------------------------------------------
  const {
    config, effective, twoChannel, k1t, k2t, optimizeMode, costAnalysisMode, alignedOn,
    setAlignedOn, setCostAnalysisMode, ...configMode
  } = useWorkspaceConfig(ready, props.onTwoChannelsChange);
  const twoRef = useRef(twoChannel);
  twoRef.current = twoChannel;
  const channelName = (channel: Channel) =>
    optimizeMode ? t(channel === 1 ? 'rptOriginal' : 'rptOptimized') : t(channel === 1 ? 'k1Name' : 'k2Name');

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
      optimizeMode ? t('rptOriginal') : t('k1Name'),
      optimizeMode ? t('rptOptimized') : t('k2Name'),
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
  const statusBand = useStatusBand();
  const { showToast } = statusBand;

  // ---- cost overrides --------------------------------------------------------------------
  const { overrides, resetChannelCostOverrides } = useCostOverrides();

  // ---- files -----------------------------------------------------------------------------
  const { sources, sessions, k1Folder, setK1Folder, loadInto, startNew, markSaved, setSource } =
    useWorkspaceFiles({ texts, textsRef, setChannelText, resetChannelCostOverrides, twoRef });
  const onLoaded = (channel: Channel) => (text: string, source: SourceFile) => {
    loadInto(channel, text, source);
    setKeepView(false);
  };
  const onNew = (channel: Channel) => () => {
    startNew(channel);
    setKeepView(true);
    dxf.removeForNew(channel);
  };

  // ---- drops ----------------------------------------------------------------------------
  const drop = useFileDrop({ twoChannel, twoRef, optimizeMode, channelName, showToast, loadInto, setK1Folder });
  const blockingDialogs = drop.blockingDialogs;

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
      configMode.setOptimizeMode(on);
      setChannelText(2, '');
    },
    setCostAnalysisMode: (on) => setCostAnalysisMode(on),
    setDropBlocker: drop.setDropBlocker,
    costOverrides: (channel) => overridesRef.current[channel - 1],
    setChannelText,
    showToast,
    resetChannelCostOverrides,
    writeSetupSheet: () => {
      const input = handoverRef.current();
      const ok = !!input && writeSetupSheetInput(globalThis.localStorage, () => pipelineSetupSheetInput(input));
      if (!ok) showToast(t('handoverFailed'));
      return ok;
    },
    saveMachineConfig: (next) => {
      configMode.storeConfig(next);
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

  // The tool windows and dialogs, each behind its own boundary, in their order in the window.
  const panels: PanelMount[] = [
    { key: 'statistics', element: statistics.element, place: 'over-editors' },
    { key: 'checks', element: checks.element, place: 'beside' },
    { key: 'find', element: find.element, place: 'window' },
    { key: 'snippets', element: snippets.element, place: 'window' },
    { key: 'macros', element: macros.element, place: 'window' },
    { key: 'machine-config', element: machineDialog.element, place: 'window' },
    { key: 'optimize', element: optimize.element, place: 'window' },
    { key: 'dxf-overlay', element: dxf.element, place: 'window' },
    { key: 'dxf-export', element: dxfExport.element, place: 'window' },
    { key: 'cost-analysis', element: costMode.element, place: 'window' },
    { key: 'cam', element: cam.element, place: 'window' },
    { key: 'text-tools', element: textTools.element, place: 'above-menu' },
  ];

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
            title={twoChannel ? headerText(channel) : t('gcodeEditorLabel').toUpperCase()}
            style={{ color: twoChannel ? headerColor(channel) : 'var(--text-secondary)', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', minWidth: 0 }}
          >
            {twoChannel ? headerText(channel) : t('gcodeEditorLabel').toUpperCase()}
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

  return (
      <div
        ref={drop.rootRef}
        class="vq-workspace"
        data-two-channel={twoChannel ? 'true' : 'false'}
        {...drop.rootProps}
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
                  signs={{ k1: k1t, k2: k2t }}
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
            {statusBand.element}
            <div style={{ flex: 1, minHeight: 0, display: 'flex', gap: '1px', background: 'var(--border)', position: 'relative' }}>
              {editorColumn(1)}
              {twoChannel && editorColumn(2)}
              {/* The statistics lie over the editors: beside them the panel
                  took its 480 px from the view, whose toolbar and transport
                  then no longer fitted a 1400 px window. */}
              {mountPanels(panels, 'over-editors')}
            </div>
          </div>
          {mountPanels(panels, 'beside')}
        </div>
        {mountPanels(panels, 'window')}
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
        {mountPanels(panels, 'above-menu')}
        {drop.element}
      </div>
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
