// The application's version as the window host reports it. The shell's script
// bridge registers the query when the document runs inside the shell; in a
// plain browser there is none and the query fails.
type VersionQuery = () => Promise<string>;

let versionQuery: VersionQuery | null = null;

export function provideAppVersionQuery(query: VersionQuery): void {
  versionQuery = query;
}

export function queryAppVersion(): Promise<string> {
  if (!versionQuery) return Promise.reject(new Error('not running inside the shell'));
  return versionQuery();
}

/** The version text before (and without) an answer from the shell. */
export const FALLBACK_VERSION_TEXT = 'v1.5.8';
