// Shared by the WebKitGTK benchmarks' page scripts that time an edit to its
// result and picture, put before the script itself (which declares `core`,
// `sleep`, `runEnded` and `lastDraw`, read when these are called).
function summary() {
  return core.call('pipelineSummary', []);
}
// The new result is seen by polling the core's summary every 10 ms (the
// figures to the result carry that resolution): a finished run with a newer
// generation than when the watch began.
let watchId = 0;
function watchResult() {
  clearInterval(watchId);
  const s = summary();
  const gen = s.k1.generation + s.k2.generation;
  watchId = setInterval(() => {
    const n = summary();
    if (!n.running && n.k1.generation + n.k2.generation > gen && runEnded === null) {
      runEnded = performance.now();
      clearInterval(watchId);
    }
  }, 10);
}
// The run for the text has ended and the picture is still: no run in
// progress, a result newer than `after`, and no drawing call for 1 s.
async function settled(after, limitMs = 90000) {
  const t0 = performance.now();
  for (;;) {
    await sleep(50);
    const s = summary();
    const quiet = performance.now() - Math.max(lastDraw ?? 0, runEnded ?? 0);
    // A page that never stops drawing still ends the wait 15 s after the result.
    if (!s.running && runEnded !== null && runEnded > after && (quiet > 1000 || performance.now() - runEnded > 15000)) {
      return { ...s, still: quiet > 1000 };
    }
    if (performance.now() - t0 > limitMs) return null;
  }
}
