// The bug report's request: its body, the description rule, the endpoint and
// the send with its time-out. The report origin is the build setting that the
// shell's connection policy admits too.
import endpoints from '../../../config/endpoints.json';

export const REPORT_ORIGIN: string = endpoints.reportOrigin;
export const REPORT_PATH = '/report-bug';
export const MIN_DESCRIPTION_LENGTH = 10;
export const REPORT_TIMEOUT_MS = 30000;

export interface BugReportInput {
  description: string;
  steps: string;
  appVersion: string;
  platform: string;
  includeProgramInfo: boolean;
  is2ch: boolean;
  gcode: string;
  gcode2: string;
}

/** Lines of a text as the report counts them: LF characters plus one. */
export const reportLineCount = (text: string): number => {
  let n = 1;
  for (let i = 0; i < text.length; i++) if (text.charCodeAt(i) === 10) n++;
  return n;
};

export const descriptionLongEnough = (description: string): boolean =>
  description.trim().length >= MIN_DESCRIPTION_LENGTH;

/** The request body, members in the order the report service reads them. */
export function buildBugReportBody(input: BugReportInput): Record<string, unknown> {
  const body: Record<string, unknown> = { description: input.description.trim() };
  const steps = input.steps.trim();
  if (steps !== '') body.stepsToReproduce = steps;
  body.appVersion = input.appVersion;
  body.platform = input.platform;
  body.includeProgramInfo = input.includeProgramInfo;
  if (input.includeProgramInfo) {
    body.programInfo = [
      `Channel mode: ${input.is2ch ? '2-channel' : '1-channel'}`,
      `CH1 lines: ${reportLineCount(input.gcode)}`,
      `CH2 lines: ${reportLineCount(input.gcode2)}`,
    ].join('\n');
  }
  return body;
}

/** The web view's platform name: its client hint, else the legacy text, else "unknown". */
export function clientPlatform(): string {
  if (typeof navigator === 'undefined') return 'unknown';
  const hinted = (navigator as unknown as { userAgentData?: { platform?: string } }).userAgentData?.platform;
  return hinted || navigator.platform || 'unknown';
}

// Exported for its tests, which check it alone; in the page only `sendBugReport` calls it.
/**
 * The report address, or null when the origin is not an absolute https one:
 * an empty or relative endpoint would post to the application's own origin,
 * which answers every path, and a report that went nowhere would look sent.
 */
export function reportUrl(origin: string): string | null {
  let url: URL;
  try {
    url = new URL(origin);
  } catch {
    return null;
  }
  if (url.protocol !== 'https:' || url.host === '') return null;
  return url.origin + REPORT_PATH;
}

/** success, or an error with the service's own message (null: use the generic text). */
export type SendOutcome = { ok: true } | { ok: false; message: string | null };

export async function sendBugReport(
  origin: string,
  body: Record<string, unknown>,
  signal: AbortSignal,
  timeoutMs = REPORT_TIMEOUT_MS,
): Promise<SendOutcome> {
  const url = reportUrl(origin);
  if (!url) return { ok: false, message: null };
  const timeout = new AbortController();
  const timer = setTimeout(() => timeout.abort(), timeoutMs);
  const onAbort = () => timeout.abort();
  signal.addEventListener('abort', onAbort);
  try {
    const reply = await fetch(url, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      signal: timeout.signal,
    });
    if (reply.ok) return { ok: true };
    let message: string | null = null;
    try {
      const data: unknown = await reply.json();
      const error = (data as { error?: unknown } | null)?.error;
      if (typeof error === 'string' && error !== '') message = error;
    } catch {
      message = null;
    }
    return { ok: false, message };
  } catch {
    return { ok: false, message: null };
  } finally {
    clearTimeout(timer);
    signal.removeEventListener('abort', onAbort);
  }
}
