import { describe, expect, it } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import { lintChannel, runChecks, type Issue } from '../core';
import { lookupText } from '../i18n';
import { LinterPanel } from './LinterPanel';
import { checkOptionsFor, checkTexts, groupBySeverity, issueTexts } from './checks';

const en = (key: string) => lookupText('en', key);
const issue = (over: Partial<Issue>): Issue => ({ code: 'X', severity: 'info', line: 1, channel: 'K1', message: 'built-in', ...over });

describe('finding texts', () => {
  it.each([
    ['a key with a text is filled', { tKey: 'lint_I2', tParams: { feed: 6000, max: 5000 } }, 'Feed F6000 exceeds maximum 5000 mm/min'],
    ['a key the table lacks shows the built-in message', { tKey: 'check_FC_G71_MIXED_FORMAT' }, 'built-in'],
    ['a remark without key text', { tKey: 'lint_UNKNOWN_AXIS', tParams: { word: 'X2=1' } }, 'built-in'],
    ['a placeholder without value stays', { tKey: 'lint_I9', tParams: {} }, 'Move to negative X: X{x} (below centre in diameter mode)'],
  ])('%s', (_name, over, expected) => {
    expect(issueTexts(issue(over), en).message).toBe(expected);
  });

  it('fills detail parameters by their d_ names and leaves no detail when there is none', () => {
    const [m8] = lintChannel('N10 G0 X0\nN10 G0 X1', 'K1').filter((i) => i.code === 'M8');
    expect(issueTexts(m8!, en).detail).toBe('First occurrence on line 1');
    expect(issueTexts(issue({}), en).detail).toBe('');
  });
});

describe('check runs', () => {
  it.each([
    ['K1', true, ['a', '']],
    ['K2', true, ['', 'b']],
    ['BOTH', true, ['a', 'b']],
    ['BOTH', false, ['a', '']],
  ] as const)('scope %s in two-channel mode %s reads %j', (scope, two, expected) => {
    expect(checkTexts(scope, ['a', 'b'], two)).toEqual(expected);
  });

  it('takes the configured dialect and sync range, fanuc by default', () => {
    expect(checkOptionsFor({ cncDialect: 'siemens', syncRange: { min: 900, max: 999 } })).toMatchObject({
      dialect: 'siemens',
      syncMCodeRange: [900, 999],
      maxFeed: 5000,
    });
    expect(checkOptionsFor(null).dialect).toBe('fanuc');
  });

  it('crosses the core with the fields in order and texts kept as texts', () => {
    const list = runChecks('%\nG0 X0\nT0101\nT0102\nM30\n%', '', {}, false);
    const m3 = list.find((i) => i.code === 'M3')!;
    expect(Object.keys(m3)).toEqual(['code', 'severity', 'line', 'channel', 'message', 'tKey', 'tParams']);
    expect(m3.tParams).toEqual({ base: '01', offsets: 'T0101, T0102' });
    const m10 = runChecks('M101\nG0 X0\nM110\nM30', 'M110\nM101\nM30').filter((i) => i.code === 'M10');
    expect(m10).toMatchObject([{ channel: 'BOTH', line: 3, message: 'Sync kódy v nesprávnom poradí: M101→M110' }]);
  });
});

describe('checks panel', () => {
  const render = (errors: Issue[], channel: 'K1' | 'K2' | 'BOTH' = 'K1', dialect = 'fanuc') =>
    renderToString(
      <LinterPanel errors={errors} channel={channel} dialect={dialect} onRefresh={() => {}} onClose={() => {}} onJumpToLine={() => {}} />,
    );
  const total = (html: string) => /data-role="total"[^>]*>([^<]*)</.exec(html)?.[1];

  it.each([
    [1, `1 ${lookupText('sk', 'issues1')}`],
    [4, `4 ${lookupText('sk', 'issues24')}`],
    [5, `5 ${lookupText('sk', 'issues5')}`],
  ])('counts %i findings with the matching noun', (n, expected) => {
    expect(total(render(Array.from({ length: n }, () => issue({}))))).toBe(expected);
  });

  it('groups gravest first, tags channels in scope BOTH and badges the dialect', () => {
    const html = render(
      [issue({ channel: 'K2' }), issue({ severity: 'critical', channel: 'BOTH' }), issue({ severity: 'medium' })],
      'BOTH',
      'siemens',
    );
    expect([...html.matchAll(/data-group="(\w+)"/g)].map((m) => m[1])).toEqual(['critical', 'medium', 'info']);
    expect(html).toContain('Siemens 840D');
    expect(html).not.toContain('data-role="scope"');
    expect(html).toContain('K1+K2');
  });

  it('shows the empty state without groups', () => {
    const html = render([], 'K2');
    expect(html).toContain('✅');
    expect(html).toContain(lookupText('sk', 'noIssues'));
    expect(html).toContain('data-role="scope"');
    expect(html).not.toContain('data-group');
  });

  it('renders only the rows in view of a long list', () => {
    const many = Array.from({ length: 50000 }, (_, i) => issue({ line: i + 1 }));
    const rows = render(many).match(/data-code=/g)?.length ?? 0;
    expect(rows).toBeGreaterThan(5);
    expect(rows).toBeLessThan(100);
  });
});

it('groupBySeverity keeps the list order inside a group', () => {
  const g = groupBySeverity([issue({ line: 3 }), issue({ line: 1, severity: 'severe' }), issue({ line: 2 })]);
  expect(g.map((x) => [x.severity, x.issues.map((i) => i.line)])).toEqual([
    ['severe', [1]],
    ['info', [3, 2]],
  ]);
});
