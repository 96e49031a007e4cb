// The generated programs of the large-program benchmarks for node scripts.
// Their one source is webkit/large_program_text.js, plain declarations that
// the WebKit page script joins as text, so node evaluates it the same way.
import fs from 'node:fs';

const source = fs.readFileSync(new URL('./webkit/large_program_text.js', import.meta.url), 'utf8');
export const { program, corePace } = new Function(`${source}\nreturn { program, corePace };`)();
