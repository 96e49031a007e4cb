// The two channel texts: the one place they change, the frame kept in step
// with them, and the delayed copies the pipeline and the aligned view follow.
import { useCallback, useEffect, useRef, useState, type MutableRef } from 'preact/hooks';
import { coreReady } from '../core/runtime';
import { clearSyncWaits, pausePlayback } from '../core/playback';
import type { PlaybackController } from '../view/playback';
import type { Channel, EditorWorkspaceProps } from './api';
import { normalizeLineEnds } from '../base/text';
import { useFrameSync } from './useFrameSync';

const INTERPRET_DELAY_MS = 350;
const ALIGN_DELAY_MS = 120;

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

export interface WorkspaceText {
  texts: [string, string];
  /** The texts as last set, also between a change and its render. */
  textsRef: MutableRef<[string, string]>;
  /**
   * `fromEditor`: the editor's own text, whose lines are always LF already (a
   * long program is then not scanned again on every key).
   */
  setChannelText(channel: Channel, text: string, fromEditor?: boolean): void;
  /** The texts the pipeline runs, a pause after the last key. */
  interpreted: [string, string];
  /** The texts the aligned view pairs, a shorter pause after the last key. */
  aligning: [string, string];
}

/** `playbackRef`: playback's read-outs learn of the pause and the cleared waits through it. */
export function useWorkspaceText(
  props: EditorWorkspaceProps,
  playbackRef: MutableRef<PlaybackController | null>,
): WorkspaceText {
  const [texts, setTexts] = useState<[string, string]>(() => [
    normalizeLineEnds(props.gcode),
    normalizeLineEnds(props.gcode2 ?? ''),
  ]);
  const textsRef = useRef(texts);
  textsRef.current = texts;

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

  useFrameSync(props, texts, textsRef, setChannelText);

  const interp1 = useDelayed(texts[0], INTERPRET_DELAY_MS);
  const interp2 = useDelayed(texts[1], INTERPRET_DELAY_MS);
  const align1 = useDelayed(texts[0], ALIGN_DELAY_MS);
  const align2 = useDelayed(texts[1], ALIGN_DELAY_MS);
  return { texts, textsRef, setChannelText, interpreted: [interp1, interp2], aligning: [align1, align2] };
}
