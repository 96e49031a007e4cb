// What the checks panel shows of a finding, and what a check run reads from
// the workspace: the texts of the scope, the dialect and the options.
import type { ChannelScope, CheckOptions, Issue, IssueSeverity, MachineConfig } from '../core';
import { DEFAULT_CHECK_OPTIONS } from '../core';
import { fillPlaceholders } from '../i18n';

export const SEVERITY_ORDER: readonly IssueSeverity[] = ['critical', 'severe', 'medium', 'info'];

export const SEVERITY_STYLE: Readonly<Record<IssueSeverity, { mark: string; label: string; color: string }>> = {
  critical: { mark: '🔴', label: '🔴 Critical', color: '#ef4444' },
  severe: { mark: '🟠', label: '🟠 Severe', color: '#f97316' },
  medium: { mark: '🟡', label: '🟡 Medium', color: '#eab308' },
  info: { mark: '🔵', label: '🔵 Info', color: '#3b82f6' },
};

/** The dialect a check runs in: the configuration's, "fanuc" when it has none. */
export function checkDialect(config: Pick<MachineConfig, 'cncDialect'> | null | undefined): string {
  return config?.cncDialect || 'fanuc';
}

/** Default options with the configured sync range and dialect. */
export function checkOptionsFor(config: Pick<MachineConfig, 'cncDialect' | 'syncRange'> | null | undefined): CheckOptions {
  const range = config?.syncRange;
  return {
    ...DEFAULT_CHECK_OPTIONS,
    syncMCodeRange: range ? [range.min, range.max] : [...DEFAULT_CHECK_OPTIONS.syncMCodeRange],
    dialect: checkDialect(config),
  };
}

/** The texts a check of `scope` reads: "" for a channel outside it; K2 only in two-channel mode. */
export function checkTexts(scope: ChannelScope, texts: readonly [string, string], twoChannel: boolean): [string, string] {
  return [scope === 'K2' ? '' : texts[0], scope !== 'K1' && twoChannel ? texts[1] : ''];
}

/**
 * The message and detail the panel shows: the translated text of the key
 * when the table has one, filled with the finding's parameters, else the
 * built-in text; an empty detail is none.
 */
export function issueTexts(issue: Issue, lookup: (key: string) => string | undefined): { message: string; detail: string } {
  const params = issue.tParams ?? {};
  const pick = (key: string | undefined, builtIn: string | undefined) => {
    const text = key ? lookup(key) : undefined;
    return text !== undefined ? fillPlaceholders(text, params) : builtIn ?? '';
  };
  return { message: pick(issue.tKey, issue.message), detail: pick(issue.tDetail, issue.detail) };
}

export interface SeverityGroup {
  severity: IssueSeverity;
  issues: Issue[];
}

/** The groups that have findings, gravest first; each keeps the list's order. */
export function groupBySeverity(issues: readonly Issue[]): SeverityGroup[] {
  const by = new Map<IssueSeverity, Issue[]>(SEVERITY_ORDER.map((s) => [s, []]));
  for (const i of issues) by.get(i.severity)?.push(i);
  return SEVERITY_ORDER.filter((s) => by.get(s)!.length > 0).map((s) => ({ severity: s, issues: by.get(s)! }));
}
