import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import { defaultMachineConfig, systemPresets, type MachineConfig } from '../core';
import { lookupText } from '../i18n';
import {
  applyRecord, chooseDialect, chooseMode, confirmedConfig, integerOr, machineNameOf, numberOr, rapidRateFromText,
  summaryLine, toolChangeSeconds,
} from './machineDialog';
import { MachineConfigDialog } from './MachineConfigDialog';
import { SAVED_MACHINES_KEY, addSavedMachine, deleteSavedMachine, loadSavedMachines, renameSavedMachine } from './savedMachines';

const en = (key: string) => lookupText('en', key);
const preset = (id: string) => systemPresets().find((p) => p.id === id)!.config;
const noop = () => {};

describe('rapid rate field', () => {
  it.each([
    ['50000', 40000],
    ['3000', 5000],
    ['abc', 15000],
    ['', 15000],
    ['12345.7', 12345], // read as an integer
    ['-20000', 5000],
    ['20000', 20000],
  ])('%j leaves the field as %d', (text, value) => {
    expect(rapidRateFromText(text)).toBe(value);
  });
});

describe('number fields', () => {
  it('fall back when the entry is not a number', () => {
    expect(integerOr('', 100)).toBe(100); // cleared sync minimum
    expect(integerOr('x', 199)).toBe(199);
    expect(integerOr('905', 100)).toBe(905);
    expect(numberOr('', 0)).toBe(0); // cleared Z offset
    expect(numberOr('12.5', 0)).toBe(12.5);
    expect(toolChangeSeconds('-2')).toBe(0);
    expect(toolChangeSeconds('1.5')).toBe(1.5);
    expect(toolChangeSeconds('abc')).toBe(0);
  });
  it('keep the bounds they show when confirmed at once', () => {
    const c = defaultMachineConfig();
    const typed: MachineConfig = { ...c, k2: { ...c.k2, zOffset: -500 }, syncRange: { min: -3, max: 1500 } };
    const stored = confirmedConfig(typed, false);
    expect(stored.k2.zOffset).toBe(0);
    expect(stored.syncRange).toEqual({ min: 0, max: 999 });
    expect(confirmedConfig(c, false)).toBe(c); // nothing out of bounds: the same record
  });
});

describe('dialect and channel mode', () => {
  it('drops to one channel for a dialect without a second one and stays there', () => {
    const okuma = chooseDialect(defaultMachineConfig(), 'okuma', false);
    expect(okuma).toMatchObject({ cncDialect: 'okuma', mode: '1-channel' });
    expect(chooseMode(okuma, '2-channel').mode).toBe('1-channel');
    const back = chooseDialect(okuma, 'fanuc', false);
    expect(back.mode).toBe('1-channel');
    expect(chooseMode(back, '2-channel').mode).toBe('2-channel');
    expect(chooseDialect(chooseMode(back, '2-channel'), 'siemens', false).mode).toBe('2-channel');
  });

  it('keeps two channels in optimise mode, and Confirm hands over two channels there', () => {
    const haas = chooseDialect(defaultMachineConfig(), 'haas', true);
    expect(haas.mode).toBe('2-channel');
    const one: MachineConfig = { ...defaultMachineConfig(), mode: '1-channel' };
    expect(confirmedConfig(one, true).mode).toBe('2-channel');
    expect(confirmedConfig(one, false)).toBe(one);
  });

  it('renders the two-channel radio disabled with the lock for Okuma only', () => {
    const html = (c: MachineConfig) => renderToString(<MachineConfigDialog config={c} onSave={noop} onClose={noop} />);
    const okuma = html({ ...defaultMachineConfig(), cncDialect: 'okuma', mode: '1-channel' });
    expect(okuma).toMatch(/data-radio="mode:2-channel"[^>]*>\s*<input[^>]*disabled/);
    expect(okuma).toContain('🔒');
    const fanuc = html(defaultMachineConfig());
    expect(fanuc).not.toContain('🔒');
    expect(fanuc).toContain('data-field="syncMin"');
  });
});

describe('presets', () => {
  it('replace the working copy whole and select their id', () => {
    const s = applyRecord(preset('doosan-puma-mx'), 'doosan-puma-mx');
    expect(s.working.syncRange).toEqual({ min: 900, max: 999 });
    expect(s.selectedId).toBe('doosan-puma-mx');
    expect(s.rapidText).toBe('15000');
    expect(preset('custom')).toEqual(defaultMachineConfig());
    expect(preset('subspindle').k2).toEqual({ xDirection: 'top-down', zDirection: 'mirrored', zOffset: 150 });
  });

  it('a preset without a Mitsubishi list reads as list 3', () => {
    const c = { ...preset('lr-turret'), cncDialect: 'mitsubishi' };
    expect(c.mitsubishiGCodeList).toBeUndefined();
    const html = renderToString(<MachineConfigDialog config={c} onSave={noop} onClose={noop} />);
    expect(html).toMatch(/data-radio="mitsubishi-list:3"[^>]*>\s*<input[^>]*checked/);
  });

  it('shows the sync codes of the configuration and the rapid rate text', () => {
    const html = renderToString(<MachineConfigDialog config={{ ...preset('doosan-puma-mx'), rapidFeedRate: 22000 }} onSave={noop} onClose={noop} />);
    expect(html).toMatch(/data-field="syncMin" value="900"/);
    expect(html).toMatch(/data-field="syncMax" value="999"/);
    expect(html).toMatch(/data-field="rapidFeedRate" value="22000"/);
  });
});

describe('summary line', () => {
  it.each([
    ['the defaults', defaultMachineConfig(), 'CH1: X top-down, Z→  │  CH2: X bottom-up (mirrored), Z→'],
    ['the sub-spindle', preset('subspindle'), 'CH1: X top-down, Z→  │  CH2: X top-down, ←Z (mirrored), offset 150mm'],
    ['K1 mirrored', { ...defaultMachineConfig(), k1: { xDirection: 'bottom-up', zDirection: 'mirrored' } }, 'CH1: X bottom-up, Z←  │  CH2: X bottom-up (mirrored), Z→'],
    ['one channel', { ...defaultMachineConfig(), mode: '1-channel' }, '1 channel: CH1 top-down, Z→'],
  ] as [string, MachineConfig, string][])('of %s', (_, c, text) => {
    expect(summaryLine(c, en)).toBe(text);
  });
});

describe('saved machines', () => {
  let store: Map<string, string>;
  beforeEach(() => {
    store = new Map();
    vi.stubGlobal('localStorage', {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  it('keeps machines of the same name apart, renames in place and deletes by id', () => {
    expect(machineNameOf('  Lathe 2 ')).toBe('Lathe 2');
    expect(machineNameOf('   ')).toBeNull();
    const a = addSavedMachine('Lathe', defaultMachineConfig());
    const b = addSavedMachine('Lathe', { ...defaultMachineConfig(), mode: '1-channel' });
    const c = addSavedMachine('Mill', defaultMachineConfig());
    expect(a.id).not.toBe(b.id);
    expect(a.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(a.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    renameSavedMachine(b.id, 'Lathe B');
    expect(loadSavedMachines().map((m) => m.name)).toEqual(['Lathe', 'Lathe B', 'Mill']);
    deleteSavedMachine(a.id);
    const left = loadSavedMachines();
    expect(left.map((m) => m.id)).toEqual([b.id, c.id]);
    expect(left[0].config.mode).toBe('1-channel');
  });

  it('reads an absent or broken list as empty and starts it again', () => {
    expect(loadSavedMachines()).toEqual([]);
    store.set(SAVED_MACHINES_KEY, '{not json');
    expect(loadSavedMachines()).toEqual([]);
    addSavedMachine('Lathe', defaultMachineConfig());
    expect(JSON.parse(store.get(SAVED_MACHINES_KEY)!)).toHaveLength(1);
  });

  it('a storage that throws leaves the dialog working', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('quota');
      },
    });
    expect(loadSavedMachines()).toEqual([]);
    expect(() => addSavedMachine('Lathe', defaultMachineConfig())).not.toThrow();
  });
});

describe('optimise mode', () => {
  it('offers only the dialect and the path spacing', () => {
    const html = renderToString(<MachineConfigDialog config={{ ...defaultMachineConfig(), k2: { xDirection: 'bottom-up', zDirection: 'normal', zOffset: 40 } }} onSave={noop} onClose={noop} isOptimizeMode />);
    expect(html).toContain('data-radio="dialect:fanuc"');
    expect(html).toMatch(/data-field="zOffset" value="40"/);
    for (const absent of ['data-preset=', 'data-radio="mode:', 'data-field="rapidFeedRate"', 'data-action="save-this"', 'data-field="syncMin"']) {
      expect(html).not.toContain(absent);
    }
    // The preview faces the two paths across the Z origin, the spacing apart.
    const sk = (key: string) => lookupText('sk', key);
    expect(html).toContain(`K2: X ${sk('topDownShort')}, ${sk('mirroredShort')}, offset 40mm`);
  });
});
