// The application's version as the window host reports it through the
// shell's script bridge. In a plain browser there is no bridge and the query
// fails, which leaves the fixed text in place.
interface ShellBridge {
  invoke(command: string, args?: unknown): Promise<unknown>;
}

function shellBridge(): ShellBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  return (window as unknown as { __VELQUOR__?: ShellBridge }).__VELQUOR__;
}

export async function queryAppVersion(): Promise<string> {
  const bridge = shellBridge();
  if (!bridge) throw new Error('not running inside the shell');
  const version = await bridge.invoke('plugin:app|version');
  if (typeof version !== 'string' || version === '') throw new Error('the shell gave no version');
  return version;
}

/** The version text before (and without) an answer from the shell. */
export const FALLBACK_VERSION_TEXT = 'v1.5.8';
