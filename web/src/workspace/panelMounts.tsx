// The tool windows and dialogs the workspace mounts, each behind its own error
// boundary, so one failing panel never blanks the editor with the programs in it.
import type { ComponentChildren } from 'preact';
import { PanelBoundary } from '../frame/PanelBoundary';

/**
 * Where a panel stands in the workspace's layout: over the editors, in the
 * column beside them, over the window, or over the window after the canvas
 * menu (the text tools' dialogs lie above it).
 */
export type PanelPlace = 'over-editors' | 'beside' | 'window' | 'above-menu';

export interface PanelMount {
  /** The boundary's name, in its failure note and the console. */
  key: string;
  /** The hook's element (nothing while the panel is closed). */
  element: ComponentChildren;
  place: PanelPlace;
}

/** The panels of one place, in the list's order. */
export function mountPanels(panels: readonly PanelMount[], place: PanelPlace) {
  return panels
    .filter((p) => p.place === place)
    .map((p) => {
      const inline = place === 'over-editors' || place === 'beside';
      const boundary = (
        <PanelBoundary key={p.key} name={p.key} inline={inline}>
          {p.element}
        </PanelBoundary>
      );
      // The side over the editors is a frame of its own, there only while the panel is.
      return place === 'over-editors' ? p.element && <div key={p.key} class="vq-side-over">{boundary}</div> : boundary;
    });
}
