// The three tool windows. Inside the shell a window is looked up by its label
// and focused when it is open, else created; in a plain browser a named
// window is opened, and only focused while it is open: a second open of the
// same name would load its document again and lose what the user typed there
// (the setup sheet's header, overrides and rows).
import { shellBridge, type ShellBridge } from './bridge';

export type ToolWindowLabel = 'calc' | 'isotol' | 'setupsheet';

export interface ToolWindowSpec {
  label: ToolWindowLabel;
  document: string;
  title: string;
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
  browserPath: string;
  browserName: string;
  browserFeatures: string;
  /** Console prefix of a failure to create the window. */
  createError: string;
  /** Console prefix of any other failure. */
  openError: string;
}

export const TOOL_WINDOWS: Readonly<Record<ToolWindowLabel, ToolWindowSpec>> = {
  calc: {
    label: 'calc',
    document: 'calculator.html',
    title: 'Machining Calculator',
    width: 460,
    height: 620,
    minWidth: 400,
    minHeight: 520,
    browserPath: '/calculator',
    browserName: 'velquor-calc',
    browserFeatures: 'width=460,height=620',
    createError: 'Calculator window error:',
    openError: 'openCalculator error:',
  },
  isotol: {
    label: 'isotol',
    document: 'iso-tolerance.html',
    title: 'ISO 286 Tolerances',
    width: 460,
    height: 700,
    minWidth: 400,
    minHeight: 520,
    browserPath: '/iso-tolerance',
    browserName: 'velquor-iso',
    browserFeatures: 'width=460,height=700',
    createError: 'ISO tolerance window error:',
    openError: 'openIsoTolerance error:',
  },
  setupsheet: {
    label: 'setupsheet',
    document: 'setup-sheet.html',
    title: 'Setup Sheet',
    width: 1200,
    height: 820,
    minWidth: 800,
    minHeight: 500,
    browserPath: '/setup-sheet',
    browserName: 'velquor-setup',
    browserFeatures: 'width=1200,height=820',
    createError: 'Setup Sheet window error:',
    openError: 'openSetupSheet error:',
  },
};

/** The one bridge operation the tool windows need. */
export type WindowBridge = Pick<ShellBridge, 'invoke'>;

/** What the host's `open` gives back that is used: a browser window. */
export interface OpenedWindow {
  readonly closed: boolean;
  focus(): void;
}

export interface WindowHost {
  bridge?: WindowBridge;
  open?(url: string, name: string, features: string): OpenedWindow | null | undefined;
  log?(...args: unknown[]): void;
}

/** The browser windows opened outside the shell, by label. */
const opened = new Map<ToolWindowLabel, OpenedWindow>();

function defaultHost(): WindowHost {
  if (typeof window === 'undefined') return {};
  return {
    bridge: shellBridge(),
    open: (url, name, features) => window.open(url, name, features),
    log: (...args) => console.error(...args),
  };
}

// Exported for its tests, which check it alone; in the page only `openCalculator`, `openIsoTolerance` and `openSetupSheetWindow` call it.
/**
 * Opens or focuses one tool window. Failures are only written to the
 * console; the user sees no message.
 */
export async function openToolWindow(label: ToolWindowLabel, host: WindowHost = defaultHost()): Promise<void> {
  const spec = TOOL_WINDOWS[label];
  const log = host.log ?? (() => {});
  try {
    if (!host.bridge) {
      const open = opened.get(label);
      if (open && !open.closed) {
        open.focus();
        return;
      }
      const w = host.open?.(spec.browserPath, spec.browserName, spec.browserFeatures);
      if (w) opened.set(label, w);
      else opened.delete(label);
      return;
    }
    const labels = await host.bridge.invoke('plugin:window|get_all_windows');
    if (Array.isArray(labels) && labels.includes(label)) {
      await host.bridge.invoke('plugin:window|set_focus', { label });
      return;
    }
    try {
      await host.bridge.invoke('plugin:webview|create_webview_window', {
        options: {
          label,
          url: spec.document,
          title: spec.title,
          width: spec.width,
          height: spec.height,
          minWidth: spec.minWidth,
          minHeight: spec.minHeight,
          resizable: true,
          focus: true,
        },
      });
    } catch (err) {
      log(spec.createError, err);
    }
  } catch (err) {
    log(spec.openError, err);
  }
}

export const openCalculator = (host?: WindowHost) => openToolWindow('calc', host);
export const openIsoTolerance = (host?: WindowHost) => openToolWindow('isotol', host);
/** The window part of opening the setup sheet; the caller writes its hand-over first. */
export const openSetupSheetWindow = (host?: WindowHost) => openToolWindow('setupsheet', host);
