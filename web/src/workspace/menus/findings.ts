// The findings badge of the check item: how many, and the colour of the
// gravest.

export interface FindingLike {
  severity: string;
}

export type BadgeTone = 'red' | 'orange' | 'yellow';

export function findingsBadge(findings: readonly FindingLike[] | undefined): { count: number; tone: BadgeTone } | null {
  if (!findings || findings.length === 0) return null;
  const tone: BadgeTone = findings.some((f) => f.severity === 'critical')
    ? 'red'
    : findings.some((f) => f.severity === 'severe')
      ? 'orange'
      : 'yellow';
  return { count: findings.length, tone };
}
