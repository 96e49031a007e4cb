import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  HANDOVER_KEY,
  HandoverReceiver,
  HandoverSender,
  LARGE_HANDOVER_KEY,
  type HandoverPort,
  type HandoverProblem,
  type OpenPort,
} from './handover';

/** Storage shared by the windows: refuses a value above its quota; each change reaches the other window. */
class Store {
  data = new Map<string, string>();
  events: [string, string | null][] = [];
  constructor(readonly quota: number) {}
  getItem(k: string) {
    return this.data.get(k) ?? null;
  }
  removeItem(k: string) {
    if (this.data.delete(k)) this.events.push([k, null]);
  }
  setItem(k: string, v: string) {
    if (v.length > this.quota) throw new DOMException('full', 'QuotaExceededError');
    this.data.set(k, v);
    this.events.push([k, v]);
  }
}

/** Broadcast channels of one origin: a message reaches every other port of the name, later. */
function bus() {
  const ports = new Set<HandoverPort & { name: string }>();
  const open: OpenPort = (name) => {
    const port = {
      name,
      onmessage: null as ((e: MessageEvent) => void) | null,
      postMessage(m: unknown) {
        const copy = structuredClone(m);
        for (const p of ports) if (p !== port && p.name === name) queueMicrotask(() => p.onmessage?.({ data: copy } as MessageEvent));
      },
      close() {
        ports.delete(port);
      },
    };
    ports.add(port);
    return port;
  };
  return { open, ports };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

function sheet(store: Store, open: OpenPort | undefined, replyTimeoutMs = 1000) {
  const seen: (string | HandoverProblem | 'waiting')[] = [];
  const receiver = new HandoverReceiver({
    read: (k) => store.getItem(k),
    onText: (t) => seen.push(t),
    onWaiting: () => seen.push('waiting'),
    onProblem: (p) => seen.push(p),
    open,
    replyTimeoutMs,
  });
  /** Delivers the storage events written so far, as the other window gets them. */
  const deliver = () => {
    for (const [k, v] of store.events.splice(0)) receiver.storageEvent(k, v);
  };
  return { receiver, seen, deliver };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('setup sheet hand-over', () => {
  const big = 'B'.repeat(500);

  it('stores what fits under the record key and fetches what does not from the main window', async () => {
    const store = new Store(100);
    const { open } = bus();
    const main = new HandoverSender(open);
    const s = sheet(store, open);

    expect(main.write(store, '{"small":1}')).toBe('stored');
    expect(store.getItem(HANDOVER_KEY)).toBe('{"small":1}');
    s.deliver();
    expect(s.seen).toEqual(['{"small":1}']);

    expect(main.write(store, big)).toBe('sent');
    expect(store.getItem(HANDOVER_KEY)).toBeNull();
    expect(JSON.parse(store.getItem(LARGE_HANDOVER_KEY)!).length).toBe(500);
    s.deliver();
    await flush();
    expect(s.seen.slice(1)).toEqual(['waiting', big]);

    // A small one again: the notice goes and the old text is no longer handed out.
    const oldNotice = store.getItem(LARGE_HANDOVER_KEY)!;
    expect(main.write(store, '{"small":2}')).toBe('stored');
    expect(store.getItem(LARGE_HANDOVER_KEY)).toBeNull();
    s.deliver();
    const late = sheet(store, open, 50);
    late.receiver.storageEvent(LARGE_HANDOVER_KEY, oldNotice);
    await new Promise((r) => setTimeout(r, 80));
    expect(late.seen).toEqual(['handoverNoReply']);
    expect(s.seen.slice(3)).toEqual(['{"small":2}']);
  });

  it('fetches a large hand-over for a window opened after it was written, and shows it again on a repeated notice', async () => {
    const store = new Store(100);
    const { open } = bus();
    const main = new HandoverSender(open);
    expect(main.write(store, big)).toBe('sent');
    const s = sheet(store, open);
    s.receiver.readAll();
    await flush();
    expect(s.seen).toEqual([big]);
    // The removal and the same notice arriving again (the order of two windows' events is not fixed).
    s.receiver.storageEvent(HANDOVER_KEY, null);
    s.receiver.storageEvent(LARGE_HANDOVER_KEY, store.getItem(LARGE_HANDOVER_KEY));
    expect(s.seen).toEqual([big, 'waiting', big]);
  });

  it('says so when the text cannot travel, and takes a late answer', async () => {
    vi.useFakeTimers();
    const store = new Store(100);
    // No channel in either window: the main window reports the failure, the sheet a clear message.
    expect(new HandoverSender(() => null).write(store, big)).toBe('failed');
    const lonely = sheet(store, () => null);
    lonely.receiver.readAll();
    expect(lonely.seen).toEqual(['handoverTooLarge']);

    // A main window busy past the time-out.
    const { open } = bus();
    const s = sheet(store, open, 1000);
    let answer: MessageEvent | null = null;
    const mainPort = open('velquor-setup-sheet-handover')!;
    mainPort.onmessage = (e) => (answer = e);
    const notice = JSON.stringify({ id: 'x1', length: 500 });
    s.receiver.storageEvent(LARGE_HANDOVER_KEY, notice);
    await vi.advanceTimersByTimeAsync(1000);
    expect(s.seen).toEqual(['handoverNoReply']);
    expect(answer).not.toBeNull();
    mainPort.postMessage({ type: 'handover', id: 'x1', text: big });
    mainPort.postMessage({ type: 'handover', id: 'other', text: 'stale' });
    await vi.advanceTimersByTimeAsync(0);
    expect(s.seen).toEqual(['handoverNoReply', big]);
  });

  it('fails when even the notice does not fit, and ignores notices that are not ones', () => {
    const store = new Store(10);
    const { open } = bus();
    expect(new HandoverSender(open).write(store, big)).toBe('failed');
    expect(store.getItem(HANDOVER_KEY)).toBeNull();
    expect(new HandoverSender(open).write(null, big)).toBe('failed');
    const s = sheet(store, open);
    for (const raw of ['', '{', '{"id":7}', '{"id":""}', 'null']) s.receiver.storageEvent(LARGE_HANDOVER_KEY, raw);
    s.receiver.storageEvent(LARGE_HANDOVER_KEY, null);
    expect(s.seen).toEqual([]);
    s.receiver.storageEvent(null, null);
    expect(s.seen).toEqual(['waiting']);
  });
});
