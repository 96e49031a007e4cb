// The view's move lists as the core holds them, the changes found between
// them, and the snap indexes measuring and the pick modes query.
import { changedMoves, MovesHandle, SnapIndexHandle, type MoveChange, type SnapResult, type ViewMove } from '../core/view';
import { sameKey } from './layer';
import { moves2Of, pickMode, signs1, signs2, type ToolpathCanvasProps } from './viewProps';

export class MoveHandles {
  private handles = new Map<ViewMove[], MovesHandle>();
  // The last changes found between move lists (`changeOf`).
  private changes: { before: MovesHandle; after: MovesHandle | null; change: MoveChange }[] = [];

  /** The list handed to the core, once per list and kept there; null for no moves. */
  of(moves: ViewMove[]): MovesHandle | null {
    if (moves.length === 0) return null;
    let h = this.handles.get(moves);
    if (!h) {
      h = new MovesHandle(moves);
      this.handles.set(moves, h);
    }
    return h;
  }

  /** The handle of a list already handed over. */
  held(moves: ViewMove[]): MovesHandle | undefined {
    return this.handles.get(moves);
  }

  /** Frees the handles of every list but `keep`. */
  prune(keep: ViewMove[][]) {
    for (const [list, h] of this.handles) {
      if (!keep.includes(list)) {
        h.free();
        this.handles.delete(list);
        this.changes = this.changes.filter((c) => c.before !== h && c.after !== h);
      }
    }
  }

  // The change between two move lists; the path layer and the minimap ask
  // for K1's of the same edit, a pass over every move each.
  changeOf(before: MovesHandle, after: MovesHandle | null): MoveChange {
    const known = this.changes.find((c) => c.before === before && c.after === after);
    if (known) return known.change;
    const change = changedMoves(before, after);
    this.changes = [{ before, after, change }, ...this.changes.slice(0, 3)];
    return change;
  }
}

export class SnapIndexes {
  private moveIndex: { index: SnapIndexHandle; key: unknown[] } | null = null;
  private pickIndex: { index: SnapIndexHandle; key: unknown[] } | null = null;

  constructor(private handles: MoveHandles) {}

  // The move index of the current moves; kept while measuring is off, so
  // switching it on finds the index ready (it is built ahead).
  moves(p: ToolpathCanvasProps): SnapIndexHandle {
    const s1 = signs1(p);
    const s2 = signs2(p);
    const key = [p.moves, moves2Of(p), s1.xSign, s1.zSign, s2.xSign, s2.zSign, s2.zAdd];
    if (!this.moveIndex || !sameKey(this.moveIndex.key, key)) {
      this.moveIndex?.index.free();
      this.moveIndex = null;
      this.moveIndex = { index: SnapIndexHandle.forMoves(this.handles.of(p.moves), this.handles.of(moves2Of(p)), s1, s2), key };
    }
    return this.moveIndex.index;
  }

  /** The move index, when one has been built. */
  get built(): SnapIndexHandle | undefined {
    return this.moveIndex?.index;
  }

  /** The index of the drawing a pick mode picks on, when there is one. */
  get pick(): SnapIndexHandle | undefined {
    return this.pickIndex?.index;
  }

  /** Builds what the modes of `p` query; false when a pick index went (its snap goes with it). */
  sync(p: ToolpathCanvasProps): boolean {
    if (p.measureActive) this.moves(p);
    if (pickMode(p)) {
      const ch = p.dxfZeroSetMode ?? p.camSelectMode ?? 1;
      const overlay = ch === 2 ? p.dxfOverlay2 : p.dxfOverlay1;
      const key = [ch, overlay, p.dxfZeroSetMode, p.camSelectMode, p.camStartPickMode];
      if (!this.pickIndex || !sameKey(this.pickIndex.key, key)) {
        this.pickIndex?.index.free();
        this.pickIndex = overlay ? { index: SnapIndexHandle.forOverlay(overlay), key } : null;
        if (!overlay) return false;
      }
    } else if (this.pickIndex) {
      this.pickIndex.index.free();
      this.pickIndex = null;
      return false;
    }
    return true;
  }

  /** The nearest target of a pick mode's drawing within `radius`. */
  findPick(z: number, x: number, radius: number): SnapResult | null {
    return this.pickIndex?.index.find(z, x, radius) ?? null;
  }

  free() {
    this.moveIndex?.index.free();
    this.pickIndex?.index.free();
    this.moveIndex = null;
    this.pickIndex = null;
  }
}
