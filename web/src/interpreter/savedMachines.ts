// The user's saved machines in local storage. There is no copy in memory:
// every operation reads the stored list again, changes it and writes it
// whole, so two windows never overwrite each other's older list.
import { readStorage, writeStorage } from '../base/storage';
import { readSavedMachines, type MachineConfig, type SavedMachine } from '../core';

export const SAVED_MACHINES_KEY = 'gcode-simulator-machine-presets-v2';

/** The stored list; an absent key or unreadable text gives an empty list. */
export function loadSavedMachines(): SavedMachine[] {
  return readSavedMachines(readStorage(SAVED_MACHINES_KEY));
}

const store = (list: SavedMachine[]) => writeStorage(SAVED_MACHINES_KEY, JSON.stringify(list));

function hex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/**
 * A random version 4 UUID. crypto.randomUUID exists only in secure contexts,
 * and a document served under the shell's own origin may not count as one.
 */
export function newMachineId(): string {
  const c = globalThis.crypto;
  if (typeof c?.randomUUID === 'function') return c.randomUUID();
  const b = new Uint8Array(16);
  if (typeof c?.getRandomValues === 'function') c.getRandomValues(b);
  else for (let i = 0; i < 16; i++) b[i] = Math.floor(Math.random() * 256);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = hex(b);
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

export function addSavedMachine(name: string, config: MachineConfig): SavedMachine {
  const machine: SavedMachine = { id: newMachineId(), name, config, createdAt: new Date().toISOString() };
  store([...loadSavedMachines(), machine]);
  return machine;
}

export function deleteSavedMachine(id: string): void {
  store(loadSavedMachines().filter((m) => m.id !== id));
}

export function renameSavedMachine(id: string, name: string): void {
  store(loadSavedMachines().map((m) => (m.id === id ? { ...m, name } : m)));
}
