// Unsaved work is never lost by closing the window: the browser's own
// question on unload, and in the shell the window's Save / Discard / Cancel
// question, whose Save the page carries out before the shell closes it.
import { useEffect, useRef } from 'preact/hooks';
import { inShell, invoke, listen } from '../shell/bridge';

/** Sent by the shell when the user chose Save in the close question. */
export const CLOSE_SAVE_EVENT = 'velquor://close-save-requested';

export interface ClosePromptTexts {
  title: string;
  message: string;
  save: string;
  discard: string;
  cancel: string;
}

export interface CloseGuardOptions {
  /** The question while work is unsaved; null when everything is saved. */
  prompt: ClosePromptTexts | null;
  /** Saves every unsaved channel; false when the user cancelled or saving failed. */
  saveAll(): Promise<boolean>;
}

export function useCloseGuard({ prompt, saveAll }: CloseGuardOptions): void {
  const saveRef = useRef(saveAll);
  saveRef.current = saveAll;
  const dirty = prompt !== null;
  const key = prompt ? JSON.stringify(prompt) : '';

  // Outside the shell the browser asks with its own words.
  useEffect(() => {
    if (inShell() || !dirty) return;
    const ask = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = '';
    };
    window.addEventListener('beforeunload', ask);
    return () => window.removeEventListener('beforeunload', ask);
  }, [dirty]);

  // The shell asks from the window's close request with these texts; it
  // starts with none, so nothing is sent until there is unsaved work.
  const sent = useRef('');
  useEffect(() => {
    if (!inShell() || key === sent.current) return;
    sent.current = key;
    invoke('set_close_prompt', { prompt }).catch((e) => console.error(e));
  }, [key]);

  useEffect(() => {
    if (!inShell()) return;
    let stop: (() => void) | null = null;
    let gone = false;
    listen(CLOSE_SAVE_EVENT, () => {
      void (async () => {
        let saved = false;
        try {
          saved = await saveRef.current();
        } catch (e) {
          console.error(e);
        }
        await invoke('close_prompt_saved', { saved }).catch((e) => console.error(e));
      })();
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
}
