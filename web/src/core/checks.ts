// Program checks from the core: one channel's rules, the dialect rule sets
// and the driver that runs them all in report order.
import { callCore, coreModule, CoreError, withUtf8 } from './runtime';

export type ChannelScope = 'K1' | 'K2' | 'BOTH';
export type IssueSeverity = 'critical' | 'severe' | 'medium' | 'info';

/** One finding; `line` is 1-based over every line of the checked text. */
export interface Issue {
  code: string;
  severity: IssueSeverity;
  line: number;
  channel: ChannelScope;
  message: string;
  detail?: string;
  tKey?: string;
  tDetail?: string;
  tParams?: Record<string, number | string>;
}

export type CheckDialect = 'fanuc' | 'siemens' | 'fagor' | 'okuma' | 'mitsubishi' | 'haas';

export interface CheckOptions {
  maxFeed: number;
  maxRpm: number;
  maxDwellSeconds: number;
  syncMCodeRange: [number, number];
  maxNegativeZ: number;
  dialect: CheckDialect | string;
}

export const DEFAULT_CHECK_OPTIONS: Readonly<CheckOptions> = Object.freeze({
  maxFeed: 5000,
  maxRpm: 8000,
  maxDwellSeconds: 60,
  syncMCodeRange: [101, 199] as [number, number],
  maxNegativeZ: -200,
  dialect: 'fanuc',
});

export const KNOWN_G_CODES: readonly number[] = Object.freeze([
  0, 1, 2, 3, 4, 17, 18, 19, 20, 21, 28, 29, 32, 33, 40, 41, 42, 50, 54, 55, 56, 57, 58, 59, 70, 71, 72, 73, 74, 75, 76,
  90, 91, 92, 94, 95, 96, 97, 98, 99,
]);
export const KNOWN_M_CODES: readonly number[] = Object.freeze([0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 17, 18, 19, 30, 41, 42, 98, 99]);

// Interface of the core's checks module (only the tests call it so far).
/** Missing option fields take the defaults. */
export function lintChannel(text: string, channel: 'K1' | 'K2', options: Partial<CheckOptions> = {}): Issue[] {
  return callCore<Issue[]>('lintChannel', [text, channel, options]);
}

export function fanucChecks(lines: readonly string[], channel: 'K1' | 'K2'): Issue[] {
  return callCore<Issue[]>('fanucChecks', [lines, channel]);
}

export function checkG71MixedFormat(lines: readonly string[], channel: 'K1' | 'K2'): Issue[] {
  return callCore<Issue[]>('checkG71MixedFormat', [lines, channel]);
}

export function siemensChecks(text: string, channel: 'K1' | 'K2'): Issue[] {
  return callCore<Issue[]>('siemensChecks', [text, channel]);
}

/**
 * Every check on both texts ("" for a channel not checked), in report order.
 * The texts go over as UTF-8 bytes: read as one JSON text, two long programs
 * cost more than their checks.
 */
export function runChecks(textK1: string, textK2: string, options: Partial<CheckOptions> = {}, optimizeMode = false): Issue[] {
  const mod = coreModule();
  const run = mod._vq_checks_run as (k1: number, k1Bytes: number, k2: number, k2Bytes: number, options: number, optimize: number) => number;
  const replyText = withUtf8(mod, textK1, (k1, k1Bytes) =>
    withUtf8(mod, textK2, (k2, k2Bytes) =>
      withUtf8(mod, JSON.stringify(options ?? null), (o) => {
        const out = run(k1, k1Bytes, k2, k2Bytes, o, optimizeMode ? 1 : 0);
        try {
          return mod.UTF8ToString(out);
        } finally {
          mod._vq_result_free(out);
        }
      }),
    ),
  );
  const reply = JSON.parse(replyText) as { ok?: Issue[]; error?: string };
  if (reply.error !== undefined) throw new CoreError(reply.error);
  return reply.ok as Issue[];
}
