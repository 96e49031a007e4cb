import { describe, expect, it, vi } from 'vitest';
import { openToolWindow, type WindowBridge } from './windows';

/** A window host that keeps the labels of its open windows. */
function fakeShell(open: string[] = ['main'], failCreate = false) {
  const calls: [string, unknown][] = [];
  const bridge: WindowBridge = {
    async invoke(command, args) {
      calls.push([command, args]);
      if (command === 'plugin:window|get_all_windows') return [...open];
      if (command === 'plugin:webview|create_webview_window') {
        if (failCreate) throw 'window creation refused';
        open.push((args as { options: { label: string } }).options.label);
      }
      return null;
    },
  };
  return { bridge, calls };
}

describe('tool windows', () => {
  it('creates a window once and focuses it on the second request', async () => {
    const shell = fakeShell();
    const log = vi.fn();
    await openToolWindow('calc', { bridge: shell.bridge, log });
    await openToolWindow('calc', { bridge: shell.bridge, log });
    const commands = shell.calls.map(([c]) => c);
    expect(commands).toEqual([
      'plugin:window|get_all_windows',
      'plugin:webview|create_webview_window',
      'plugin:window|get_all_windows',
      'plugin:window|set_focus',
    ]);
    expect(shell.calls[1][1]).toEqual({
      options: {
        label: 'calc',
        url: 'calculator.html',
        title: 'Machining Calculator',
        width: 460,
        height: 620,
        minWidth: 400,
        minHeight: 520,
        resizable: true,
        focus: true,
      },
    });
    expect(shell.calls[3][1]).toEqual({ label: 'calc' });
    expect(log).not.toHaveBeenCalled();
  });

  it('writes failures to the console only', async () => {
    const log = vi.fn();
    await openToolWindow('isotol', { bridge: fakeShell(['main'], true).bridge, log });
    expect(log).toHaveBeenCalledWith('ISO tolerance window error:', 'window creation refused');
    const broken: WindowBridge = { invoke: () => Promise.reject('no host') };
    await openToolWindow('setupsheet', { bridge: broken, log });
    expect(log).toHaveBeenLastCalledWith('openSetupSheet error:', 'no host');
  });

  it('opens a named browser window outside the shell', async () => {
    const open = vi.fn();
    await openToolWindow('setupsheet', { open });
    await openToolWindow('isotol', { open });
    expect(open.mock.calls).toEqual([
      ['/setup-sheet', 'velquor-setup', 'width=1200,height=820'],
      ['/iso-tolerance', 'velquor-iso', 'width=460,height=700'],
    ]);
  });

  it('focuses a browser window that is still open instead of loading it again', async () => {
    const win = { closed: false, focus: vi.fn() };
    const open = vi.fn(() => win);
    await openToolWindow('calc', { open });
    await openToolWindow('calc', { open });
    expect([open.mock.calls.length, win.focus.mock.calls.length]).toEqual([1, 1]);
    win.closed = true;
    await openToolWindow('calc', { open });
    expect([open.mock.calls.length, win.focus.mock.calls.length]).toEqual([2, 1]);
    win.closed = true;
  });
});
