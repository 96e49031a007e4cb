// The generated programs of the large-program benchmarks (cycles, macros,
// sync codes; the kind bench/pipeline_bench.cpp writes natively), one source
// for the WebKit page script and the node scripts. Plain declarations: the
// page script is this file and large_program.js joined; node reads it through
// bench/large-program.mjs.
function program(lines, seed) {
  const out = ['%', `O100${seed}`, '#1=2.5', 'T0101', 'G0 X80 Z5', 'G97 S1200'];
  let tool = 1;
  for (let i = 0; out.length < lines; i++) {
    const x = 20 + ((i * 7 + seed) % 40);
    const z = -((i * 13 + seed) % 90);
    const k = i % 10;
    if (k === 0) out.push(`G0 X${x + 10} Z2`);
    else if (k === 3) out.push(`G2 X${x} Z${z} R15`);
    else if (k === 5) out.push(`G1 X[#1*2+${x}] F0.15`);
    else if (k === 7) out.push('(finish pass)');
    else out.push(`G1 X${x} Z${z} F0.2`);
    if (i % 1000 === 999) out.push(`M${100 + (Math.floor(i / 1000) % 100)}`);
    if (i % 5000 === 4999) {
      tool = (tool % 12) + 1;
      out.push(`T${String(tool).padStart(2, '0')}01`);
    }
  }
  out.push('M30');
  return out.join('\n');
}

// The core's own pace on these programs, every run at once (no slices):
// the first run, one-line edits in the middle of K1 (a digit added to a
// different straight cut each round) and edits of the macro assignment at
// K1's top that make it interpreted whole. `setText(channel, text)` hands a
// text in, `run()` runs the pipeline; the median of each is returned.
function corePace(setText, run, lines) {
  const ms = (f) => {
    const t = performance.now();
    f();
    return performance.now() - t;
  };
  const med = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
  const k1 = program(lines, 1);
  const first = ms(() => {
    setText(1, k1);
    setText(2, program(lines, 2));
    run();
  });
  const middle = [];
  for (let r = 0; r < 7; r++) {
    const at = k1.indexOf('\nG1 X', (k1.length >> 1) + r * 40) + 5;
    const text = `${k1.slice(0, at)}${(r % 8) + 1}${k1.slice(at)}`;
    middle.push(ms(() => { setText(1, text); run(); }));
  }
  const whole = [];
  for (let r = 0; r < 5; r++) {
    const text = k1.replace('#1=2.5', `#1=2.${6 + r}`);
    whole.push(ms(() => { setText(1, text); run(); }));
  }
  return { first, middle: med(middle), whole: med(whole) };
}
