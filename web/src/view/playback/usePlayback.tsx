// The workspace's hold on playback: one controller for the workspace's life,
// fed the configuration, the pipeline's move lists, the sync points and the
// texts; and small subscribers that re-render only what shows a step.
import type { ComponentChildren } from 'preact';
import { forwardRef } from 'preact/compat';
import type { Ref } from 'preact';
import { useEffect, useImperativeHandle, useMemo, useRef, useState } from 'preact/hooks';
import type { PlaybackMachineConfig } from '../../core/playback';
import type { SyncPoint } from '../../core/sync';
import { ToolpathCanvas, type ToolpathCanvasHandle, type ToolpathCanvasProps } from '../ToolpathCanvas';
import { PlaybackController, type PlaybackSnapshot } from './controller';
import { shallowEqual, useStore } from './store';

export interface PlaybackInputs {
  /** The core is loaded. */
  ready: boolean;
  /** The machine configuration in use (its optimise-mode copy while that mode is on). */
  config: PlaybackMachineConfig | null;
  twoChannel: boolean;
  /** Each channel's final moves in the pipeline: generation and count (0: none). */
  generation1: number;
  count1: number;
  generation2: number;
  count2: number;
  syncPoints: readonly SyncPoint[];
  /** The texts the moves were interpreted from (WAITE statements are read from them). */
  interpretedK1: string;
  interpretedK2: string;
  /** K1's tool codes in order of first appearance, for the one-channel loop bounds. */
  toolCodesK1: readonly string[];
  /** Lines of a channel's current text. */
  lineCount(channel: 1 | 2): number;
  /** Both editors back to their first line (after a reset). */
  onReset?(): void;
}

const lineCountOf = (text: string) => (text === '' ? 1 : text.split('\n').length);
export { lineCountOf };

/**
 * The workspace's playback controller. The engine gets its inputs in the
 * order it needs them: configuration, then move lists, then the sync source.
 */
export function usePlaybackController(inputs: PlaybackInputs): PlaybackController {
  const controller = useMemo(() => new PlaybackController(), []);
  const latest = useRef(inputs);
  latest.current = inputs;
  controller.lineCount = (c) => latest.current.lineCount(c);
  controller.onReset = () => latest.current.onReset?.();

  const { ready, config, twoChannel } = inputs;
  const dialect = config?.cncDialect ?? 'fanuc';
  useEffect(() => {
    if (ready && config) controller.configure(config);
  }, [ready, config]);
  useEffect(() => {
    if (!ready || !config) return;
    if (inputs.count1 > 0) controller.setMovesFromPipeline(1);
    else controller.setMoves(1, []);
  }, [ready, config, inputs.generation1, inputs.count1]);
  useEffect(() => {
    if (!ready || !config) return;
    if (twoChannel && inputs.count2 > 0) controller.setMovesFromPipeline(2);
    else controller.setMoves(2, []);
  }, [ready, config, twoChannel, inputs.generation2, inputs.count2]);
  // Compared by content: a caller may hand a new but equal list on every render.
  const syncKey = JSON.stringify(inputs.syncPoints);
  // The texts serve only the Siemens WAITE statements: a long program's
  // text is not copied into the engine on every run for nothing, nor the
  // map rebuilt for a text it does not read.
  const waite = dialect === 'siemens';
  const syncText1 = waite ? inputs.interpretedK1 : '';
  const syncText2 = waite && twoChannel ? inputs.interpretedK2 : '';
  useEffect(() => {
    if (!ready || !config) return;
    controller.setSyncSource(inputs.syncPoints, syncText1, syncText2);
  }, [ready, config, twoChannel, syncKey, syncText1, syncText2, inputs.generation1, inputs.generation2]);
  const toolKey = inputs.toolCodesK1.join('\n');
  useEffect(() => {
    if (!ready || !config) return;
    controller.setLoopSource(twoChannel, dialect, inputs.syncPoints, inputs.toolCodesK1);
  }, [ready, config, twoChannel, dialect, syncKey, toolKey, inputs.generation1, inputs.generation2]);
  useEffect(() => () => controller.dispose(), []);
  return controller;
}

/** A part of the playback values, re-rendering the caller only when it changes. */
export function usePlaybackValue<S>(controller: PlaybackController, select: (s: PlaybackSnapshot) => S): S {
  return useStore(controller.store, select, (a, b) =>
    typeof a === 'object' && a !== null && typeof b === 'object' && b !== null ? shallowEqual(a, b) : Object.is(a, b),
  );
}

/**
 * Renders its child with a part of the playback values, so that a parent
 * (the workspace) need not re-render when only that part changes: e.g. an
 * editor with its channel's active line.
 */
export function PlaybackValue<S>(props: {
  controller: PlaybackController;
  select: (s: PlaybackSnapshot) => S;
  children: (value: S) => ComponentChildren;
}) {
  const value = usePlaybackValue(props.controller, props.select);
  return <>{props.children(value)}</>;
}

/**
 * How often a program editor follows its channel's active line while
 * playback runs. An editor moving its highlight and scrolling on every
 * display frame costs more than the frame has; when playback stops or an
 * operation moves the line, the editor follows at once.
 */
export const EDITOR_FOLLOW_MS = 150;

/**
 * Calls `onLine` with a channel's active line whenever it changes: at once
 * while stopped, at most every `ms` while playing (the latest line then).
 * Answers the unsubscribe.
 */
export function followActiveLine(
  controller: PlaybackController,
  channel: 1 | 2,
  onLine: (line: number | null) => void,
  ms = EDITOR_FOLLOW_MS,
): () => void {
  const read = () => {
    const s = controller.store.get();
    return (channel === 1 ? s.k1 : s.k2).activeLine;
  };
  let timer: ReturnType<typeof setTimeout> | null = null;
  let shown = read();
  const show = () => {
    const line = read();
    if (line !== shown) {
      shown = line;
      onLine(line);
    }
  };
  const follow = () => {
    if (!controller.store.get().isPlaying) {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      show();
    } else if (timer === null && read() !== shown) {
      timer = setTimeout(() => {
        timer = null;
        show();
      }, ms);
    }
  };
  const off = controller.store.subscribe(follow);
  return () => {
    off();
    if (timer !== null) clearTimeout(timer);
  };
}

/** A channel's active line for its editor (see followActiveLine). */
export function useEditorLine(controller: PlaybackController, channel: 1 | 2): number | null {
  const read = () => {
    const s = controller.store.get();
    return (channel === 1 ? s.k1 : s.k2).activeLine;
  };
  const [line, setLine] = useState(read);
  useEffect(() => {
    setLine(read());
    return followActiveLine(controller, channel, setLine);
  }, [controller, channel]);
  return line;
}

/** Renders its child with the active line an editor of `channel` should show. */
export function PlaybackEditorLine(props: {
  controller: PlaybackController;
  channel: 1 | 2;
  children: (line: number | null) => ComponentChildren;
}) {
  const line = useEditorLine(props.controller, props.channel);
  return <>{props.children(line)}</>;
}

/** The canvas's properties that playback sets. */
export type PlaybackCanvasOwned =
  | 'currentStep'
  | 'step2'
  | 'selectedMoveIndex'
  | 'selectedMoveIndex2'
  | 'k1WaitingFor'
  | 'k2WaitingFor'
  | 'toolProgressRef';

export type PlaybackCanvasProps = Omit<ToolpathCanvasProps, PlaybackCanvasOwned> & { controller: PlaybackController };

/**
 * The lathe view with its steps, selections, waits and marker progress taken
 * from playback. Only this wrapper re-renders when a step changes; the
 * marker's progress within a move reaches the canvas through the shared
 * record and a repaint request, without any render.
 */
function Canvas({ controller, ...rest }: PlaybackCanvasProps, ref: Ref<ToolpathCanvasHandle>) {
  const inner = useRef<ToolpathCanvasHandle>(null);
  useImperativeHandle(ref, () => ({
    fitToScreen: () => inner.current?.fitToScreen(),
    fitToK1: () => inner.current?.fitToK1(),
    fitToK2: () => inner.current?.fitToK2(),
    fitToWorkpiece: () => inner.current?.fitToWorkpiece(),
    fitToDxf: (a, b) => inner.current?.fitToDxf(a, b),
    markDirty: () => inner.current?.markDirty(),
  }));
  useEffect(() => {
    controller.onRepaint = () => inner.current?.markDirty();
    return () => {
      controller.onRepaint = null;
    };
  }, [controller]);
  const v = usePlaybackValue(controller, (s) => ({
    step1: s.k1.step,
    step2: s.k2.step,
    selected1: s.k1.selected,
    selected2: s.k2.selected,
    wait1: s.k1.waitingFor,
    wait2: s.k2.waitingFor,
  }));
  return (
    <ToolpathCanvas
      ref={inner}
      {...rest}
      currentStep={v.step1}
      step2={v.step2}
      selectedMoveIndex={v.selected1}
      selectedMoveIndex2={v.selected2}
      k1WaitingFor={v.wait1}
      k2WaitingFor={v.wait2}
      toolProgressRef={controller.progress}
    />
  );
}

export const PlaybackCanvas = forwardRef(Canvas);
