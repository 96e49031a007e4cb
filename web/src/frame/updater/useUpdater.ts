// The main window's update state: the check, the install with its progress
// bar, and the time of the last successful check.
import { useMemo, useState } from 'preact/hooks';
import { writeStorage } from '../../base/storage';
import { invoke, listen, UPDATE_DOWNLOAD_PROGRESS_EVENT, type DownloadProgress } from '../../shell/bridge';

export interface UpdateInfo {
  version: string;
  body: string;
  date: string | null;
}

export interface UpdateCheckState {
  checking: boolean;
  available: boolean;
  installing: boolean;
  progress: number;
  updateInfo: UpdateInfo | null;
  error: string | null;
  lastChecked: number | null;
}

export interface Updater {
  state: UpdateCheckState;
  check(): Promise<void>;
  install(): Promise<void>;
}

export const LAST_UPDATE_CHECK_KEY = 'lastUpdateCheck';

export const IDLE_UPDATE_STATE: UpdateCheckState = {
  checking: false,
  available: false,
  installing: false,
  progress: 0,
  updateInfo: null,
  error: null,
  lastChecked: null,
};

/** Runs a shell command with its argument object (an empty one when none is given). */
export function invokeCommand<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  return invoke<T>(command, args ?? {});
}

function failureText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** The download percentage of one progress event; null for one without a usable length. */
export function progressPercent(p: DownloadProgress): number | null {
  const total = p?.contentLength;
  if (typeof total !== 'number' || !(total > 0) || typeof p.chunkLength !== 'number') return null;
  // A body longer than it declared (a compressed transfer) must not pass 100.
  return Math.min(100, Math.max(0, Math.round((p.chunkLength / total) * 100)));
}

export interface UpdaterCore {
  state(): UpdateCheckState;
  check(): Promise<void>;
  install(): Promise<void>;
}

/** The state machine behind useUpdater; `publish` receives every new state. */
export function createUpdaterCore(publish: (s: UpdateCheckState) => void): UpdaterCore {
  let current = IDLE_UPDATE_STATE;
  // Checks may overlap (the automatic one and a button press): `checking`
  // holds until the last of them has answered.
  let checksRunning = 0;
  const update = (change: Partial<UpdateCheckState>) => {
    current = { ...current, ...change };
    publish(current);
  };

  const check = async () => {
    checksRunning++;
    update({ checking: true, error: null });
    try {
      const answer = await invokeCommand<UpdateInfo | null>('check_for_update');
      checksRunning--;
      const now = Date.now();
      update({ checking: checksRunning > 0, available: answer != null, updateInfo: answer ?? null, lastChecked: now });
      writeStorage(LAST_UPDATE_CHECK_KEY, String(now));
    } catch (e) {
      checksRunning--;
      update({ checking: checksRunning > 0, error: failureText(e) });
    }
  };

  const install = async () => {
    update({ installing: true, progress: 0, error: null });
    let stop: (() => void) | undefined;
    try {
      stop = await listen<DownloadProgress>(UPDATE_DOWNLOAD_PROGRESS_EVENT, (p) => {
        const percent = progressPercent(p);
        if (percent !== null && percent !== current.progress) update({ progress: percent });
      });
      await invokeCommand('install_update');
      // The shell answers only when the update was left undone (Cancel in
      // its unsaved-work question before the restart): the program runs on
      // as it was, and the dialog offers the update again.
      update({ installing: false });
    } catch (e) {
      update({ installing: false, error: failureText(e) });
    } finally {
      // Every outcome ends the subscription, so failed tries leave none behind.
      stop?.();
    }
  };

  return { state: () => current, check, install };
}

export function useUpdater(): Updater {
  const [state, setState] = useState(IDLE_UPDATE_STATE);
  const core = useMemo(() => createUpdaterCore(setState), []);
  return useMemo(() => ({ state, check: core.check, install: core.install }), [state, core]);
}
