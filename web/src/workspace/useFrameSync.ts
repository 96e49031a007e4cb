// The channel texts and the frame that holds them in step: a new text from the
// frame is taken over, and the workspace's own edits are reported back a
// moment after the last key (our own reports coming back are not taken over).
import { useEffect, useRef, type MutableRef } from 'preact/hooks';
import type { Channel, EditorWorkspaceProps } from './api';
import { normalizeLineEnds } from '../base/text';

const REPORT_DELAY_MS = 350;

export function useFrameSync(
  props: EditorWorkspaceProps,
  texts: [string, string],
  textsRef: MutableRef<[string, string]>,
  setChannelText: (channel: Channel, text: string) => void,
): void {
  const propsRef = useRef(props);
  propsRef.current = props;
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
}
