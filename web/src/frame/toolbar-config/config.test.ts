import { describe, expect, it } from 'vitest';
import { TOOLBAR_DEFAULTS, TOOLBAR_KEYS, parseToolbarConfig } from './config';

describe('toolbar configuration', () => {
  it('puts six tools on the toolbar and eleven in the Misc menu by default', () => {
    expect(TOOLBAR_KEYS.filter((k) => TOOLBAR_DEFAULTS[k])).toEqual(['sync', 'align', 'offset', 'variables', 'find', 'check']);
    expect(TOOLBAR_KEYS.filter((k) => !TOOLBAR_DEFAULTS[k])).toHaveLength(11);
  });

  it.each<[string, string | null, Record<string, boolean>]>([
    ['nothing stored', null, {}],
    ['unreadable JSON', '{"cam": tr', {}],
    ['an array', '[true, false]', {}],
    ['a number', '3', {}],
    ['null', 'null', {}],
    ['CAM on the toolbar', '{"cam": true}', { cam: true }],
    ['non-boolean flags', '{"cam": "yes", "find": 0, "sync": null, "offset": false}', { offset: false }],
    ['an unknown key', '{"later": true}', {}],
  ])('%s: the defaults with the good flags', (_, stored, overrides) => {
    const config = parseToolbarConfig(stored);
    expect(config).toEqual({ ...TOOLBAR_DEFAULTS, ...overrides });
    expect(Object.keys(config)).toEqual([...TOOLBAR_KEYS]);
  });
});
