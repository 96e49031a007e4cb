// The file behind each channel: where its text came from, the text as last
// loaded or saved (a channel whose text differs holds unsaved work), the
// editor sessions a load starts, and the question on close while work is unsaved.
import { useState, useRef, type MutableRef } from 'preact/hooks';
import { fillPlaceholders, useLang } from '../i18n';
import type { Channel } from './api';
import { useCloseGuard } from './closeGuard';
import { saveWithPicker, writeOrDownload, type SourceFile } from '../base/files';
import { normalizeLineEnds } from '../base/text';

export interface WorkspaceFilesInput {
  texts: [string, string];
  textsRef: MutableRef<[string, string]>;
  setChannelText(channel: Channel, text: string): void;
  resetChannelCostOverrides(channel: Channel): void;
  /** The channel count now, read when the close question saves. */
  twoRef: MutableRef<boolean>;
}

export function useWorkspaceFiles(input: WorkspaceFilesInput) {
  const { t } = useLang();
  const { texts, textsRef, twoRef } = input;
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
    input.setChannelText(channel, text);
    newSession(channel);
    markSaved(channel, text);
    setSource(channel, source);
    input.resetChannelCostOverrides(channel);
  };
  /** The channel starts empty with no file behind it (the file bar's New). */
  const startNew = (channel: Channel) => {
    input.setChannelText(channel, '');
    newSession(channel);
    markSaved(channel, '');
    setSource(channel, null);
    input.resetChannelCostOverrides(channel);
  };

  // ---- unsaved work on close ---------------------------------------------------------
  const unsaved = ([1, 2] as const).filter((ch) => texts[ch - 1] !== savedTexts[ch - 1]);
  const saveName = (channel: Channel) =>
    twoRef.current ? (channel === 1 ? 'program_K1.nc' : 'program_K2.nc') : 'program.nc';
  useCloseGuard({
    prompt: unsaved.length === 0 ? null : {
      title: t('unsavedTitle'),
      message: fillPlaceholders(t('unsavedMessage'), { channels: unsaved.map((ch) => t(ch === 1 ? 'k1Name' : 'k2Name')).join(', ') }),
      save: t('unsavedSave'),
      discard: t('unsavedDiscard'),
      cancel: t('unsavedCancel'),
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

  return { sources, sessions, k1Folder, setK1Folder, loadInto, startNew, markSaved, setSource };
}
