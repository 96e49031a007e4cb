// Part drawings on the lathe view and the tool path as a drawing.
export { DxfOverlayPanel, CHANNEL_COLORS, type DxfOverlayPanelProps } from './DxfOverlayPanel';
export { DxfImportDialog, type DxfImportDialogProps, type DxfImportChoice } from './DxfImportDialog';
export { DxfExportDialog, type DxfExportDialogProps } from './DxfExportDialog';
export { useDxfOverlays, type DxfOverlays, type DxfOverlaysInput } from './useDxfOverlays';
export { useDxfExport, exportToolpathDxf, DXF_FILE_KIND, type DxfExportMount } from './useDxfExport';
