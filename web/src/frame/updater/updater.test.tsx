import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import { lookupText } from '../../i18n';
import { UPDATE_DOWNLOAD_PROGRESS_EVENT, type DownloadProgress, type ShellEvent } from '../../shell/bridge';
import { UpdateDialog } from './UpdateDialog';
import { IDLE_UPDATE_STATE, LAST_UPDATE_CHECK_KEY, createUpdaterCore, type UpdateCheckState, type Updater } from './useUpdater';

interface Pending {
  resolve(v: unknown): void;
  reject(e: unknown): void;
}

/** A shell bridge whose answers the test gives, one call at a time. */
function scriptedBridge() {
  const calls: { cmd: string; args: unknown; answer: Pending }[] = [];
  const listeners = new Set<{ event: string; callback(e: ShellEvent): void }>();
  const bridge = {
    label: 'main',
    invoke: (cmd: string, args?: unknown) =>
      new Promise((resolve, reject) => calls.push({ cmd, args, answer: { resolve, reject } })),
    listen: async (event: string, callback: (e: ShellEvent) => void) => {
      const l = { event, callback };
      listeners.add(l);
      return () => listeners.delete(l);
    },
  };
  const emit = (payload: DownloadProgress) => {
    for (const l of [...listeners]) if (l.event === UPDATE_DOWNLOAD_PROGRESS_EVENT) l.callback({ event: l.event, payload });
  };
  return { bridge, calls, emit, listenerCount: () => listeners.size };
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const g = globalThis as unknown as { window?: unknown; localStorage?: unknown };
let stored: Map<string, string>;

beforeEach(() => {
  stored = new Map();
  g.localStorage = { getItem: (k: string) => stored.get(k) ?? null, setItem: (k: string, v: string) => stored.set(k, v) };
});
afterEach(() => {
  delete g.window;
  delete g.localStorage;
});

function withBridge() {
  const shell = scriptedBridge();
  g.window = { __VELQUOR__: shell.bridge };
  const states: UpdateCheckState[] = [];
  const core = createUpdaterCore((s) => states.push(s));
  return { shell, core, states };
}

const INFO = { version: '1.6.0', body: 'Notes', date: '2026-10-01 8:00:00.0 +00:00:00' };

describe('check', () => {
  it('keeps the answer, the time and the stored time; a failure keeps the last answer', async () => {
    const { shell, core } = withBridge();
    const first = core.check();
    expect(core.state()).toMatchObject({ checking: true, error: null });
    expect(shell.calls[0]).toMatchObject({ cmd: 'check_for_update', args: {} });
    shell.calls[0].answer.resolve(INFO);
    await first;
    const found = core.state();
    expect(found).toMatchObject({ checking: false, available: true, updateInfo: INFO, error: null });
    expect(stored.get(LAST_UPDATE_CHECK_KEY)).toBe(String(found.lastChecked));

    const failing = core.check();
    shell.calls[1].answer.reject('Could not fetch a valid release JSON from the remote');
    await failing;
    expect(core.state()).toEqual({ ...found, error: 'Could not fetch a valid release JSON from the remote' });

    const none = core.check();
    shell.calls[2].answer.resolve(null);
    await none;
    expect(core.state()).toMatchObject({ available: false, updateInfo: null, error: null });
  });

  it('stays checking until the last of two overlapping checks answers; the later answer wins', async () => {
    const { shell, core } = withBridge();
    const a = core.check();
    const b = core.check();
    shell.calls[0].answer.resolve(null);
    await a;
    expect(core.state().checking).toBe(true);
    shell.calls[1].answer.resolve(INFO);
    await b;
    expect(core.state()).toMatchObject({ checking: false, available: true, updateInfo: INFO });
  });

  it('fails outside the shell with the bridge text', async () => {
    const core = createUpdaterCore(() => {});
    await core.check();
    await core.install();
    expect(core.state()).toMatchObject({ checking: false, installing: false, error: 'not running inside the shell' });
  });
});

describe('install', () => {
  it('turns running totals into a clamped percentage and ignores events without a length', async () => {
    const { shell, core } = withBridge();
    const run = core.install();
    await settle();
    expect(shell.calls[0]).toMatchObject({ cmd: 'install_update', args: {} });
    const steps: [DownloadProgress, number][] = [
      [{ chunkLength: 125, contentLength: 1000 }, 13],
      [{ chunkLength: 500, contentLength: null }, 13],
      [{ chunkLength: 600, contentLength: 0 }, 13],
      [{ chunkLength: 250, contentLength: 1000 }, 25],
      [{ chunkLength: 1500, contentLength: 1000 }, 100],
    ];
    for (const [event, progress] of steps) {
      shell.emit(event);
      expect(core.state().progress, JSON.stringify(event)).toBe(progress);
    }
    expect(core.state().installing).toBe(true);
    shell.calls[0].answer.reject('The signature verification failed');
    await run;
    expect(core.state()).toMatchObject({ installing: false, progress: 100, error: 'The signature verification failed' });
  });

  it('leaves no subscription after failed tries, and starts each from 0', async () => {
    const { shell, core } = withBridge();
    for (let i = 0; i < 3; i++) {
      const run = core.install();
      await settle();
      expect(core.state()).toMatchObject({ installing: true, progress: 0, error: null });
      shell.emit({ chunkLength: 10, contentLength: 100 });
      shell.calls[i].answer.reject('No update available');
      await run;
      expect(shell.listenerCount()).toBe(0);
    }
    expect(core.state()).toMatchObject({ installing: false, progress: 10, error: 'No update available' });
  });

  it('offers the update again, without an error, when the restart was cancelled', async () => {
    const { shell, core } = withBridge();
    const run = core.install();
    await settle();
    shell.emit({ chunkLength: 100, contentLength: 100 });
    shell.calls[0].answer.resolve(null);
    await run;
    expect(core.state()).toMatchObject({ installing: false, error: null });
    expect(shell.listenerCount()).toBe(0);
  });
});

describe('update dialog', () => {
  const sk = (key: string) => lookupText('sk', key) ?? key;
  const render = (state: Partial<UpdateCheckState>) => {
    const updater: Updater = { state: { ...IDLE_UPDATE_STATE, ...state }, check: async () => {}, install: async () => {} };
    return renderToString(<UpdateDialog onClose={() => {}} updater={updater} />);
  };

  it('shows the release with its notes as text, and its buttons', () => {
    expect(render({})).toBe('');
    const html = render({ available: true, updateInfo: { ...INFO, body: '<b>bold</b>\n- fix' } });
    expect(html).toContain('🔄 ' + sk('updateTitle').replace('{version}', '1.6.0'));
    expect(html).toContain('2026-10-01 8:00:00.0 +00:00:00');
    expect(html).toContain('&lt;b>bold&lt;/b>\n- fix');
    for (const key of ['updateChangelog', 'updateNow', 'updateLater']) expect(html).toContain(sk(key));
    expect(html).toContain('update-dialog-close');

    const bare = render({ updateInfo: { version: '1.5.9', body: '', date: null } });
    expect(bare).not.toContain('update-dialog-date');
    expect(bare).not.toContain(sk('updateChangelog'));
  });

  it('while installing shows the bar and no way out; a failure shows the error and the buttons', () => {
    const cases: [Partial<UpdateCheckState>, string, string][] = [
      [{ progress: 0 }, 'width:5%', sk('updateInstalling')],
      [{ progress: 25 }, 'width:25%', sk('updateInstalling')],
      [{ progress: 100 }, 'width:100%', sk('updateDone')],
    ];
    for (const [state, width, text] of cases) {
      const html = render({ updateInfo: INFO, installing: true, ...state });
      expect(html).toContain(width);
      expect(html).toContain(text);
      expect(html).not.toContain('update-dialog-close');
      expect(html).not.toContain(sk('updateNow'));
    }
    const failed = render({ updateInfo: INFO, error: 'No update available' });
    expect(failed).toContain(sk('updateError') + ': No update available');
    expect(failed).toContain(sk('updateNow'));
  });
});
