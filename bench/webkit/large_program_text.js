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

// A long program as a shop's CAM system writes one: part after part, each of
// a few zones somewhere along the part, roughed by stacked passes or G71,
// finished along a finely sampled profile (G70 for the G71 zones), some
// grooved (G75) and threaded (G76); tool changes with G96/G97, feeds and
// coolant. Moves are short against the part. Wait codes M100.. at operation
// boundaries about every 1000 lines, as many for every seed, so two channels
// pair; the approach of every zone reads the clearance #1 set on line 3.
// Coordinates are whole microns, the random numbers a 32-bit LCG, so
// bench/pipeline_bench.cpp writes the same text.
function shopProgram(lines, seed) {
  const STOCK = 64000;
  const mm = (v) => String(v / 1000);
  let s = (seed * 2654435761) >>> 0;
  const rnd = (n) => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return (s >>> 8) % n;
  };
  // A zone's finished profile from its top down: chamfer, straight, a
  // concave fillet sampled every 0.1-0.25 mm (as short G1s or G2s), a
  // shoulder, a corner radius, a straight and a taper. The diameter never
  // falls along it, as a G71 contour needs.
  const zone = () => {
    const c = 500 + 500 * rnd(2);
    const a = 2000 + 1000 * rnd(7);
    const r = 2000 + 500 * rnd(9);
    const sh = 1000 + 500 * rnd(7);
    const rc = 500 + 250 * rnd(5);
    const b = 2000 + 1000 * rnd(5);
    const tl = 3000 + 1000 * rnd(6);
    const tr = 1000 * rnd(4);
    const d0 = 20000 + 1000 * rnd(Math.floor((40000 - 2 * r - sh - 2 * rc - tr) / 1000));
    const z0 = -1000 * rnd(Math.floor((90000 - c - a - r - rc - b - tl) / 1000));
    const step = 100 + 50 * rnd(4);
    const arcs = rnd(3) === 0;
    const pts = [];
    let x = d0 - 2 * c;
    let z = z0;
    const to = (g, nx, nz, rad) => {
      pts.push({ g, x: nx, z: nz, r: rad });
      x = nx;
      z = nz;
    };
    to('G1', d0, z0 - c);
    to('G1', d0, z - a);
    const za = z;
    for (let dz = step; dz < r; dz += step) to(arcs ? 'G2' : 'G1', d0 + 2 * (r - Math.round(Math.sqrt(r * r - dz * dz))), za - dz, r);
    to(arcs ? 'G2' : 'G1', d0 + 2 * r, za - r, r);
    to('G1', x + sh, z);
    to('G3', x + 2 * rc, z - rc, rc);
    const straight = { d: x, z };
    to('G1', x, z - b);
    to('G1', x + tr, z - tl);
    return { d0, top: z0, start: d0 - 2 * c, pts, straight, b, a, c, g71: rnd(3) === 0, n: 0 };
  };
  const out = ['%', `O300${seed}`, '#1=2.5', 'G40 G99', 'G0 X150 Z100'];
  const contour = (zn) => {
    out.push(`G1 Z${mm(zn.top)} F0.08`);
    let x = zn.start;
    let z = zn.top;
    for (const p of zn.pts) {
      if (p.g !== 'G1') out.push(`${p.g} X${mm(p.x)} Z${mm(p.z)} R${mm(p.r)}`);
      else if (p.z === z) out.push(`G1 X${mm(p.x)}`);
      else if (p.x === x) out.push(`G1 Z${mm(p.z)}`);
      else out.push(`G1 X${mm(p.x)} Z${mm(p.z)}`);
      x = p.x;
      z = p.z;
    }
  };
  let block = 100;
  // Stacked passes 1.5 mm deep, each to where the profile rises to it (0.4 mm left on the face).
  const rough = (zn) => {
    const zs = zn.top + 1000;
    out.push(`G0 X[#1*2+${mm(STOCK)}] Z${mm(zs)}`);
    for (let d = STOCK - 3000; d >= zn.d0 + 800; d -= 3000) {
      const stop = zn.pts.find((p) => p.x >= d);
      out.push(`G0 X${mm(d)} Z${mm(zs)}`, `G1 Z${mm(stop ? stop.z + 400 : zn.pts[zn.pts.length - 1].z)} F0.3`, `G1 X${mm(d + 2000)}`, `G0 Z${mm(zs)}`);
    }
  };
  const g71 = (zn) => {
    zn.n = block;
    block += 2;
    out.push(`G0 X[#1*2+${mm(STOCK)}] Z${mm(zn.top + 2000)}`, 'G71 U1.5 R0.5', `G71 P${zn.n} Q${zn.n + 1} U0.4 W0.1 F0.25`);
    out.push(`N${zn.n} G0 X${mm(zn.start)}`);
    contour(zn);
    out.push(`N${zn.n + 1} G1 X${mm(STOCK + 2000)}`);
  };
  const finish = (zn) => {
    if (zn.g71) {
      out.push(`G0 X[#1*2+${mm(STOCK)}] Z${mm(zn.top + 2000)}`, `G70 P${zn.n} Q${zn.n + 1}`);
      return;
    }
    out.push(`G0 X${mm(zn.start)} Z${mm(zn.top + 1000)}`);
    contour(zn);
    out.push(`G1 X${mm(STOCK + 2000)}`, `G0 Z${mm(zn.top + 2000)}`);
  };
  const groove = (zn) => {
    const { d, z } = zn.straight;
    const zg = z - 1500;
    out.push(`G0 X${mm(d + 4000)} Z${mm(zg)}`, 'G75 R0.5', `G75 X${mm(d - 4000)} Z${mm(zg - 1000 * rnd(Math.floor((zn.b - 2500) / 1000) + 1))} P1500 Q2000 F0.05`, `G0 X${mm(STOCK + 6000)}`);
  };
  const thread = (zn) => {
    out.push(`G0 X${mm(zn.d0 + 4000)} Z${mm(zn.top + 5000)}`, 'G76 P010060 Q50 R0.05', `G76 X${mm(zn.d0 - 1840)} Z${mm(zn.top - zn.c - zn.a + 1000)} P920 Q250 F1.5`);
  };
  const tool = (t, name, speed) => () => out.push('M9', 'G0 X150 Z100', `T${t} (${name})`, speed, 'M8');
  let next = 1000;
  let waits = 0;
  for (let part = 1; out.length < lines - 2; part++) {
    const zones = Array.from({ length: 4 + rnd(5) }, zone);
    const steps = [() => out.push(`(PART ${part})`), tool('0101', 'ROUGH OD', 'G96 S200 M3')];
    for (const zn of zones) steps.push(() => (zn.g71 ? g71(zn) : rough(zn)));
    steps.push(tool('0202', 'FINISH OD', 'G96 S250 M3'));
    for (const zn of zones) steps.push(() => finish(zn));
    const grooved = zones.filter((zn) => zn.b >= 4000);
    if (grooved.length) steps.push(tool('0303', 'GROOVE', 'G97 S700 M3'), ...grooved.map((zn) => () => groove(zn)));
    const threaded = zones.filter((zn) => zn.a >= 7000);
    if (threaded.length) steps.push(tool('0404', 'THREAD', 'G97 S800 M3'), ...threaded.map((zn) => () => thread(zn)));
    for (const step of steps) {
      step();
      if (out.length >= next && next < lines) {
        out.push(`M${100 + (waits++ % 100)}`);
        next += 1000;
      }
      if (out.length >= lines - 2) break;
    }
  }
  out.push('G0 X150 Z100', 'M30');
  return out.join('\n');
}

// The shapes of large program the benchmarks measure, by the title they
// print: a shop's program, and every move to a random point of the part (the
// picture's and the redraw's worst case).
const programShapes = [
  { key: 'shop', title: 'shop program', make: shopProgram },
  { key: 'across', title: 'every move across the part', make: program },
];

// The core's own pace on these programs, every run at once (no slices):
// the first run, one-line edits in the middle of K1 (a digit added to a
// different straight cut each round) and edits of the macro assignment at
// K1's top that make it interpreted whole. `setText(channel, text)` hands a
// text in, `run()` runs the pipeline, `make` writes the programs (one of
// programShapes); the median of each is returned.
function corePace(setText, run, lines, make = program) {
  const ms = (f) => {
    const t = performance.now();
    f();
    return performance.now() - t;
  };
  const med = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
  const k1 = make(lines, 1);
  const first = ms(() => {
    setText(1, k1);
    setText(2, make(lines, 2));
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
