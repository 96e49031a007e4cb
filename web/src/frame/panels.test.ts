// The header panels' rules: the bug report's body and endpoint, the settings'
// last-check text, and the release history.
import { describe, expect, it } from 'vitest';
import { createServer, type Socket } from 'node:net';
import { buildBugReportBody, descriptionLongEnough, reportUrl, sendBugReport, type BugReportInput } from './bugReport';
import { CHANGELOG } from './changelog';
import { FALLBACK_VERSION_TEXT } from './app-version';
import { lastCheckText, storedCheckTime } from './settings';

const base: BugReportInput = {
  description: '  Crash on load  ',
  steps: '',
  appVersion: 'v1.5.8',
  platform: 'Linux',
  includeProgramInfo: true,
  is2ch: false,
  gcode: 'a\nb\nc\n',
  gcode2: '',
};

describe('bug report', () => {
  it('builds the body in member order, leaving out what is empty or unchecked', () => {
    const body = buildBugReportBody(base);
    expect(Object.keys(body)).toEqual(['description', 'appVersion', 'platform', 'includeProgramInfo', 'programInfo']);
    expect(body.description).toBe('Crash on load');
    expect(body.programInfo).toBe('Channel mode: 1-channel\nCH1 lines: 4\nCH2 lines: 1');
    const full = buildBugReportBody({ ...base, steps: ' open file ', is2ch: true });
    expect(Object.keys(full)).toEqual(['description', 'stepsToReproduce', 'appVersion', 'platform', 'includeProgramInfo', 'programInfo']);
    expect(full.stepsToReproduce).toBe('open file');
    expect((full.programInfo as string).split('\n')[0]).toBe('Channel mode: 2-channel');
    const unchecked = buildBugReportBody({ ...base, includeProgramInfo: false });
    expect(unchecked.includeProgramInfo).toBe(false);
    expect('programInfo' in unchecked).toBe(false);
  });

  it.each([
    ['  abcdefghi  ', false], // nine letters in blanks
    ['abcdefghij', true],
    ['   abcdefghij   ', true],
  ])('description %j long enough: %s', (text, ok) => expect(descriptionLongEnough(text)).toBe(ok));

  it.each([
    ['https://reports.example.com', 'https://reports.example.com/report-bug'],
    ['https://reports.example.com/', 'https://reports.example.com/report-bug'],
    ['', null], // would post to the application's own origin
    ['/api', null],
    ['http://reports.example.com', null],
    ['reports.example.com', null],
  ])('endpoint %j -> %j', (origin, url) => expect(reportUrl(origin)).toBe(url));

  it('gives up on a server that takes the connection and never answers', async () => {
    const sockets: Socket[] = [];
    const server = createServer((socket: Socket) => sockets.push(socket)); // not even the TLS handshake
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
    const { port } = server.address() as { port: number };
    try {
      // Long enough for the connection to reach the server on a busy machine, so
      // the outcome is the deadline of a server that never answers.
      const outcome = await sendBugReport(`https://127.0.0.1:${port}`, { description: 'x' }, new AbortController().signal, 2000);
      expect(outcome).toEqual({ ok: false, message: null });
      expect(sockets.length).toBe(1);
    } finally {
      for (const s of sockets) s.destroy();
      server.close();
    }
  });
});

describe('settings: last check', () => {
  it.each([
    ['', null],
    ['abc', null],
    ['1e400', null],
    ['-5', null],
    ['99999999999999999', null], // past the range of dates
    ['1765000000000', 1765000000000],
  ])('stored %j reads as %j', (stored, ms) => expect(storedCheckTime(stored)).toBe(ms));

  it('prefers this window\'s check, then the stored time, else the never text', () => {
    const at = 1765000000000;
    expect(lastCheckText(at, '1', 'Never')).toBe(new Date(at).toLocaleTimeString());
    expect(lastCheckText(null, String(at), 'Never')).toBe(new Date(at).toLocaleString());
    expect(lastCheckText(null, 'abc', 'Never')).toBe('Never');
    expect(lastCheckText(null, null, 'Never')).toBe('Never');
  });
});

describe('changelog', () => {
  it('lists 27 releases with 60 lines, newest first, the first being the built version', () => {
    expect(CHANGELOG).toHaveLength(27);
    expect(CHANGELOG.reduce((n, e) => n + e.changes.length, 0)).toBe(60);
    expect(CHANGELOG[0].version).toBe(FALLBACK_VERSION_TEXT);
    expect(CHANGELOG.map((e) => `${e.version} ${e.date} ${e.changes.length}`).join('; ')).toBe(
      'v1.5.8 2026-09-19 1; v1.5.7 2026-09-16 1; v1.5.6 2026-09-13 2; v1.5.5 2026-09-09 4; v1.5.4 2026-09-08 4; ' +
        'v1.5.3 2026-09-03 1; v1.5.2 2026-09-02 3; v1.5.1 2026-08-30 4; v1.4.8 2026-08-23 1; v1.4.7 2026-08-21 3; ' +
        'v1.4.6 2026-08-01 4; v1.4.5 2026-07-31 1; v1.4.4 2026-07-31 3; v1.4.3 2026-07-15 2; v1.4.2 2026-07-15 3; ' +
        'v1.4.1 2026-07-14 3; v1.4.0 2026-07-12 1; v1.3.8 2026-07-05 1; v1.3.7 2026-07-02 3; v1.3.5 2026-06-22 1; ' +
        'v1.3.4 2026-06-21 2; v1.3.3 2026-06-20 1; v1.3.2 2026-06-20 2; v1.3.1 2026-06-19 2; v1.3 2026-06-18 2; ' +
        'v1.2 2026-06-16 4; v1.0 2025-06-08 1',
    );
  });
});
