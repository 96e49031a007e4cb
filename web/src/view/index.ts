// The lathe view's documents: the canvas, its palettes and painting.
export { ToolpathCanvas, type ToolpathCanvasHandle, type ToolpathCanvasProps, type CanvasHit } from './ToolpathCanvas';
export {
  TOOL_PALETTE_K1_DARK, TOOL_PALETTE_K2_DARK, TOOL_PALETTE_K1_LIGHT, TOOL_PALETTE_K2_LIGHT, moveColor, toolColor,
} from './palettes';
export { drawMove, drawMovePartial, drawSnapMarker } from './render';
export { drawDxfOverlay, type ViewDxfOverlay, type ViewContourElement } from './overlay';
