// The generated programs of the large-program benchmarks for node scripts.
// Their one source is webkit/large_program_text.js, plain declarations that
// the WebKit page script joins as text, so node evaluates it the same way.
import fs from 'node:fs';

const source = fs.readFileSync(new URL('./webkit/large_program_text.js', import.meta.url), 'utf8');
export const { program, shopProgram, programShapes, corePace } = new Function(
  `${source}\nreturn { program, shopProgram, programShapes, corePace };`,
)();

// The shapes a run measures: VQ_SHAPE=shop|across|both (both by default).
export function chosenShapes(choice = process.env.VQ_SHAPE ?? 'both') {
  const chosen = programShapes.filter((s) => choice === 'both' || s.key === choice);
  if (!chosen.length) throw new Error(`VQ_SHAPE=${choice}: not shop, across or both`);
  return chosen;
}
