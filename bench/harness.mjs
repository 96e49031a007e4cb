// Shared pieces of the benchmark drivers: best-of timing of node code and a
// table that states every figure as a ratio to the run's own baseline.

// Nanoseconds per call of fn(value) over `values`, best of `rounds` passes.
export function timeJs(values, fn, rounds = 7) {
  let best = Infinity;
  let sink = 0;
  for (let r = 0; r < rounds; r++) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < values.length; i++) sink += fn(values[i]);
    const ns = Number(process.hrtime.bigint() - start) / values.length;
    if (ns < best) best = ns;
  }
  timeJs.sink = (timeJs.sink ?? 0) + (Number.isFinite(sink) ? sink : 1);
  return best;
}

// rows: [{ name, figures: { baselineName: ns, other: ns, ... } }]. Prints the
// baseline's absolute figure for reference and each other figure as
// "other / baseline" (below 1 is faster than the baseline).
export function printRatios(title, baselineName, rows) {
  const others = Object.keys(rows[0].figures).filter((k) => k !== baselineName);
  const header = ['case', `${baselineName} ns/call`, ...others.map((o) => `${o}/${baselineName}`)];
  const lines = rows.map((row) => {
    const base = row.figures[baselineName];
    return [row.name, base.toFixed(1), ...others.map((o) => (row.figures[o] / base).toFixed(2))];
  });
  const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => l[i].length)));
  const fmt = (cells) => cells.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  ');
  console.log(`\n${title}`);
  console.log(fmt(header));
  for (const l of lines) console.log(fmt(l));
}
