// A mode's entry in the main window's menus: whether it is on, its switch and
// its report. The modes (optimise, cost analysis) give one; the menus show it.
export interface ModeEntry {
  on: boolean;
  toggle(): void;
  /** Opens the mode's report; offered while the mode is on. */
  openReport?(): void;
}
