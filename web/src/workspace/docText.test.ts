import { describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { DocText } from './docText';
import { spliceByOrigin } from '../base/textOrigins';

describe('document text followed by edits', () => {
  it('equals the document’s own text after any run of edits, read or not in between', () => {
    let seed = 11;
    const rand = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return Math.floor((seed / 2147483648) * n);
    };
    const pieces = ['G1 X1', '\n', '\r\n', '\r', 'ž€', '😀', ' Z-2', ''];
    let state = EditorState.create({ doc: 'T0101\r\nG0 X50 Z5\nG1 Z-20 F0.2\n(ž)' });
    const texts = new DocText();
    for (let round = 0; round < 300; round++) {
      // One to three ranges changed at once, as a multi-cursor edit does.
      const len = state.doc.length;
      const cuts = Array.from({ length: 1 + rand(3) }, () => rand(len + 1)).sort((a, b) => a - b);
      const changes = cuts.map((from, i) => ({
        from,
        to: Math.min(from + rand(6), cuts[i + 1] ?? len),
        insert: Array.from({ length: rand(3) }, () => pieces[rand(pieces.length)]).join(''),
      }));
      const tr = state.update({ changes });
      // Some edits are never reported, as for a field that was replaced.
      if (round % 37 !== 36) texts.edited(state.doc, tr.state.doc, tr.changes);
      state = tr.state;
      if (round % 3 === 0) expect(texts.of(state.doc)).toBe(state.doc.toString());
    }
    expect(texts.of(state.doc)).toBe(state.doc.toString());
  });

  it('tells how each text it made differs from an earlier one, as the pipeline splices it in', () => {
    let seed = 5;
    const rand = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return Math.floor((seed / 2147483648) * n);
    };
    const lines = Array.from({ length: 400 }, (_, i) => `G1 X${40 + (i % 20)} Z-${i % 30}`);
    let state = EditorState.create({ doc: lines.join('\n') });
    const texts = new DocText();
    texts.made(state.doc, lines.join('\n'));
    // The texts made so far, as the hand-over holds an older one while newer ones are typed.
    const made = [texts.of(state.doc)];
    let told = 0;
    for (let round = 0; round < 200; round++) {
      const len = state.doc.length;
      const from = rand(len + 1);
      const tr = state.update({ changes: { from, to: Math.min(len, from + rand(4)), insert: ['1', '\n', 'G0 ', '', 'ž'][rand(5)] } });
      texts.edited(state.doc, tr.state.doc, tr.changes);
      state = tr.state;
      const b = texts.of(state.doc);
      for (const a of [made[made.length - 1], made[Math.max(0, made.length - 3)]]) {
        const s = spliceByOrigin(a, b);
        if (!s) continue;
        told++;
        expect(s.head + s.tail).toBeLessThanOrEqual(Math.min(a.length, b.length));
        expect(a.slice(0, s.head) + s.inserted + a.slice(a.length - s.tail)).toBe(b);
      }
      made.push(b);
    }
    // Most pairs are told (all but those across the making of a new anchor).
    expect(told).toBeGreaterThan(300);
  });
});
