// Playback in the documents: the controller that drives the core's engine per
// display frame, the read-outs (transport, step panel, status line), the
// canvas keys and the lathe view bound to playback.
export { PlaybackController, initialSnapshot, LOOP_START_ID, LOOP_END_ID, type PlaybackSnapshot, type ChannelSnapshot } from './controller';
export { FrameDriver, documentClock, type FrameClock, type FrameEngine } from './driver';
export { createStore, useStore, shallowEqual, type Store } from './store';
export { TransportBar, currentMove, typeColor, K1_COLOR, K2_COLOR, type TransportBarProps, type ShownMove } from './TransportBar';
export { StepPanel, syncDelta, type StepPanelProps } from './StepPanel';
export { StatusLine, type StatusLineProps } from './StatusLine';
export { canvasKeyDown, playbackCanvasKeys, PLAYBACK_CANVAS_ACTIONS, type CanvasKeyEvent } from './canvasKeys';
export {
  usePlaybackController, usePlaybackValue, PlaybackValue, PlaybackCanvas, PlaybackEditorLine, useEditorLine, followActiveLine, EDITOR_FOLLOW_MS, lineCountOf,
  type PlaybackInputs, type PlaybackCanvasProps,
} from './usePlayback';
export { useWorkspacePlayback, type WorkspacePlayback, type WorkspacePlaybackInput } from './mount';
