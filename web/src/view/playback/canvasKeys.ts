// The playback keys of the focused lathe view: reset, step forward and step
// back on the chords the user set for them. Picking modes that also use
// Escape (overlay zero point, contour and stock picking, cycle start point)
// run first and are handed in as `before`.
import { matchesChord, type ChordEvent } from '../../frame/shortcuts';
import type { PlaybackController } from './controller';

export interface CanvasKeyEvent extends ChordEvent {
  preventDefault(): void;
}

/** Actions of the keys, in the order they are tested. */
export const PLAYBACK_CANVAS_ACTIONS = ['sim-reset', 'sim-step-forward', 'sim-step-backward'] as const;

// Exported for its tests, which check it alone; in the page only `canvasKeyDown` calls it.
/**
 * Runs the playback actions whose chords the press matches; each one
 * suppresses the key's default action. Answers whether any matched.
 */
export function playbackCanvasKeys(
  e: CanvasKeyEvent,
  controller: Pick<PlaybackController, 'reset' | 'stepForward' | 'stepBack'>,
  chordOf: (actionId: string) => string | null,
): boolean {
  let handled = false;
  if (matchesChord(e, chordOf('sim-reset'))) {
    e.preventDefault();
    controller.reset();
    handled = true;
  }
  if (matchesChord(e, chordOf('sim-step-forward'))) {
    e.preventDefault();
    controller.stepForward();
    handled = true;
  }
  if (matchesChord(e, chordOf('sim-step-backward'))) {
    e.preventDefault();
    controller.stepBack();
    handled = true;
  }
  return handled;
}

/**
 * The canvas's `onKeyDown`: `before` gets the press first and answers true
 * when it took it (a picking mode ending on Escape), which ends the handling.
 */
export function canvasKeyDown(
  controller: Pick<PlaybackController, 'reset' | 'stepForward' | 'stepBack'>,
  chordOf: (actionId: string) => string | null,
  before?: (e: CanvasKeyEvent) => boolean,
): (e: CanvasKeyEvent) => void {
  return (e) => {
    if (before?.(e)) {
      e.preventDefault();
      return;
    }
    playbackCanvasKeys(e, controller, chordOf);
  };
}
