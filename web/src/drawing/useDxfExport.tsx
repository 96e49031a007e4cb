// The tool path export as the workspace mounts it: the options dialog, then
// the drawing built by the core from the final moves it holds, saved through
// the shell's dialog, the web view's save picker or a download.
import { useCallback, useRef, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { toolpathDxfText, type ChannelSignsArg, type ToolpathDxfOptions } from '../core/drawing';
import { useLang } from '../i18n';
import { saveWithPicker, type SaveFileKind } from '../base/files';
import { DxfExportDialog } from './DxfExportDialog';

export const DXF_FILE_KIND: SaveFileKind = {
  pickerType: { description: 'DXF Drawing', accept: { 'application/dxf': ['.dxf'] } },
  filterName: 'DXF Drawing',
  filterExt: 'dxf',
  downloadOnFailure: true,
};
export const TOOLPATH_DXF_NAME = 'toolpath.dxf';

export interface DxfExportInput {
  /** Channel 1's and channel 2's transforms; channel 1's Z shift is never applied. */
  k1t: ChannelSignsArg | null;
  k2t: ChannelSignsArg | null;
  showToast(text: string): void;
}

export interface DxfExportMount {
  open(): void;
  element: ComponentChildren;
}

/** Builds the text from the moves the core holds and saves it; false when there was nothing to export. */
export async function exportToolpathDxf(
  options: ToolpathDxfOptions, k1t: ChannelSignsArg, k2t: ChannelSignsArg, showToast: (text: string) => void, noToolpath: string,
): Promise<boolean> {
  const text = toolpathDxfText(options, { xSign: k1t.xSign, zSign: k1t.zSign, zAdd: 0 }, k2t);
  if (text === null) {
    showToast(noToolpath);
    return false;
  }
  await saveWithPicker(text, TOOLPATH_DXF_NAME, DXF_FILE_KIND);
  return true;
}

export function useDxfExport(input: DxfExportInput): DxfExportMount {
  const { t } = useLang();
  const latest = useRef(input);
  latest.current = input;
  const [isOpen, setOpen] = useState(false);
  const open = useCallback(() => setOpen(true), []);
  const onExport = (options: ToolpathDxfOptions) => {
    const { k1t, k2t, showToast } = latest.current;
    const ident = { xSign: 1, zSign: 1, zAdd: 0 };
    void exportToolpathDxf(options, k1t ?? ident, k2t ?? ident, showToast, t('dxfNoToolpath')).catch((e) => console.error(e));
  };
  const element = isOpen ? <DxfExportDialog onExport={onExport} onClose={() => setOpen(false)} /> : null;
  return { open, element };
}
