// Programs the picture tests draw.

// Roughing passes of short feeds with arcs in 20 columns along z, each pass
// a little below the one before it in its column, so that neighbouring passes
// overlap and translucent strokes cross; 40 moves a pass.
export function overlappingPasses(passes: number): string {
  const out = ['T0101', 'G0 X80 Z5', 'G97 S1200'];
  for (let p = 0; p < passes; p++) {
    const x = 40 - Math.floor(p / 20) * 0.05;
    const z0 = 2 - (p % 20) * 30;
    out.push(`G0 X${x.toFixed(3)} Z${z0}`);
    for (let k = 1; k < 40; k++) {
      const z = (z0 - k * 0.7).toFixed(2);
      const xk = (x + (k % 3 === 0 ? 0.4 : 0) - (k % 5 === 0 ? 0.3 : 0)).toFixed(3);
      out.push(k % 9 === 4 ? `G2 X${xk} Z${z} R2` : `G1 X${xk} Z${z} F0.2`);
    }
  }
  return out.join('\n');
}
