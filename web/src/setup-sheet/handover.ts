// The main window's hand-over to the setup sheet. It goes through local
// storage under "setup-sheet-data" whenever it fits there. A record that the
// storage refuses (WebKit's quota is a few million characters, a long pair of
// programs is more) stays in the main window: a small notice under
// "setup-sheet-data-large" tells the sheet its id, and the sheet asks for the
// text over a broadcast channel of the application's origin. When that cannot
// work the sheet says so instead of waiting for ever.

export const HANDOVER_KEY = 'setup-sheet-data';
export const LARGE_HANDOVER_KEY = 'setup-sheet-data-large';
export const HANDOVER_CHANNEL = 'velquor-setup-sheet-handover';
/** How long the sheet waits for the main window to answer before it says that nothing came. */
export const REPLY_TIMEOUT_MS = 10000;

export type HandoverProblem = 'handoverTooLarge' | 'handoverNoReply';

interface HandoverMessage {
  type: 'request' | 'handover';
  id: string;
  text?: string;
}

/** The part of a BroadcastChannel used here. */
export interface HandoverPort {
  postMessage(message: unknown): void;
  onmessage: ((e: MessageEvent) => void) | null;
  close(): void;
}
export type OpenPort = (name: string) => HandoverPort | null;

export const openBroadcastPort: OpenPort = (name) => {
  try {
    return typeof BroadcastChannel === 'function' ? new BroadcastChannel(name) : null;
  } catch {
    return null;
  }
};

export interface StorageLike {
  removeItem(key: string): void;
  setItem(key: string, value: string): void;
}

function message(data: unknown): HandoverMessage | null {
  if (!data || typeof data !== 'object') return null;
  const m = data as Record<string, unknown>;
  if ((m.type !== 'request' && m.type !== 'handover') || typeof m.id !== 'string') return null;
  if (m.type === 'handover' && typeof m.text !== 'string') return null;
  return m as unknown as HandoverMessage;
}

/** The id of a stored notice, or null when it is not one. */
export function noticeId(raw: string | null): string | null {
  if (raw === null) return null;
  try {
    const v: unknown = JSON.parse(raw);
    const id = v && typeof v === 'object' ? (v as Record<string, unknown>).id : undefined;
    return typeof id === 'string' && id !== '' ? id : null;
  } catch {
    return null;
  }
}

let sequence = 0;
const newId = () => `${Date.now().toString(36)}-${(++sequence).toString(36)}-${Math.random().toString(36).slice(2, 10)}`;

/** The main window's side: writes each hand-over and answers the sheet's requests for one kept back. */
export class HandoverSender {
  private port: HandoverPort | null | undefined;
  private held: { id: string; text: string } | null = null;

  constructor(private readonly open: OpenPort = openBroadcastPort) {}

  private channel(): HandoverPort | null {
    if (this.port === undefined) {
      this.port = this.open(HANDOVER_CHANNEL);
      if (this.port) {
        this.port.onmessage = (e) => {
          const m = message(e.data);
          if (m?.type === 'request' && this.held && m.id === this.held.id) {
            this.port?.postMessage({ type: 'handover', id: this.held.id, text: this.held.text });
          }
        };
      }
    }
    return this.port;
  }

  /**
   * Writes one hand-over text. The old record goes first, so a write that
   * fails leaves no earlier program behind to be shown as if it were the
   * current one. Answers "stored" (in storage, as always), "sent" (kept here
   * for the sheet to fetch) or "failed" (the sheet cannot get it).
   */
  write(storage: StorageLike | null | undefined, text: string): 'stored' | 'sent' | 'failed' {
    if (!storage) return 'failed';
    try {
      storage.removeItem(HANDOVER_KEY);
    } catch {
      // writing below may still work
    }
    try {
      storage.setItem(HANDOVER_KEY, text);
      this.held = null;
      try {
        storage.removeItem(LARGE_HANDOVER_KEY);
      } catch {
        // a stale notice names an id that nobody answers; the record above comes first
      }
      return 'stored';
    } catch {
      // too long for the storage: kept here
    }
    // The notice is written even when no channel can carry the text: the
    // sheet then tells the user so.
    const id = newId();
    this.held = null;
    try {
      storage.setItem(LARGE_HANDOVER_KEY, JSON.stringify({ id, length: text.length }));
    } catch {
      return 'failed';
    }
    if (!this.channel()) return 'failed';
    this.held = { id, text };
    return 'sent';
  }

  close(): void {
    this.port?.close();
    this.port = null;
    this.held = null;
  }
}

export interface ReceiverOptions {
  read(key: string): string | null;
  /** A hand-over text, from storage or from the main window. */
  onText(text: string): void;
  /** No hand-over at present (the main window is writing a new one). */
  onWaiting(): void;
  onProblem(problem: HandoverProblem): void;
  open?: OpenPort;
  replyTimeoutMs?: number;
}

/** The setup sheet's side: follows both keys and fetches a hand-over kept in the main window. */
export class HandoverReceiver {
  private port: HandoverPort | null;
  private wanted: string | null = null;
  private last: { id: string; text: string } | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly o: ReceiverOptions) {
    this.port = (o.open ?? openBroadcastPort)(HANDOVER_CHANNEL);
    if (this.port) {
      this.port.onmessage = (e) => {
        const m = message(e.data);
        if (m?.type !== 'handover' || m.id !== this.wanted) return;
        this.wanted = null;
        this.stopTimer();
        this.last = { id: m.id, text: m.text! };
        this.o.onText(m.text!);
      };
    }
  }

  /** What storage holds now: the record, else a notice, else nothing yet. */
  readAll(): void {
    const raw = this.o.read(HANDOVER_KEY);
    if (raw !== null) {
      this.o.onText(raw);
      return;
    }
    const notice = this.o.read(LARGE_HANDOVER_KEY);
    if (notice !== null) this.notice(notice);
    else this.o.onWaiting();
  }

  /** One storage event (key null: the storage was cleared). */
  storageEvent(key: string | null, newValue: string | null): void {
    if (key === null) this.readAll();
    else if (key === HANDOVER_KEY) {
      if (newValue === null) this.o.onWaiting();
      else this.o.onText(newValue);
    } else if (key === LARGE_HANDOVER_KEY && newValue !== null) {
      this.notice(newValue);
    }
  }

  private notice(raw: string): void {
    const id = noticeId(raw);
    if (id === null) return;
    if (this.last?.id === id) {
      this.o.onText(this.last.text);
      return;
    }
    if (!this.port) {
      this.o.onProblem('handoverTooLarge');
      return;
    }
    this.wanted = id;
    this.stopTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      // An answer that comes later is still taken.
      if (this.wanted === id) this.o.onProblem('handoverNoReply');
    }, this.o.replyTimeoutMs ?? REPLY_TIMEOUT_MS);
    this.port.postMessage({ type: 'request', id });
  }

  private stopTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  close(): void {
    this.stopTimer();
    this.port?.close();
    this.port = null;
  }
}
