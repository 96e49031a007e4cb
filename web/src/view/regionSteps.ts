// STAND-IN: the resumable region build belongs in ../core/view as
// `buildRegionStrokeSteps` (same signature). Until it is there, this builds
// the region in one part after one pause; once ../core/view exports it,
// import it from there in ToolpathCanvas.tsx and delete this file.
import { buildRegionStrokes, STROKE_STEP_MOVES, type MovesHandle, type PixelBox, type StrokeList, type StrokeOptions } from '../core/view';

export function* buildRegionStrokeSteps(
  moves: MovesHandle | null, o: StrokeOptions, region: PixelBox, count = STROKE_STEP_MOVES,
): Generator<void, StrokeList> {
  void count;
  yield;
  return buildRegionStrokes(moves, o, region);
}
