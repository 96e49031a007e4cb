// How the setup sheet's documents leave the window: the printout through an
// invisible frame and the system print dialog, the workbook through the
// shell's save dialog or, outside the shell, as a download.
import { inShell, invoke } from '../shell/bridge';

export interface PrintFrameTiming {
  width: number;
  height: number;
  /** From writing the document to the print dialog. */
  printAfterMs: number;
  /** From the print call to removing the frame. */
  removeAfterMs: number;
}

export const SETUP_SHEET_PRINT: PrintFrameTiming = { width: 1400, height: 900, printAfterMs: 400, removeAfterMs: 5000 };

/** The `size` of the document's page rule ("A4 landscape"), or "" without one. */
export function pageRuleSize(doc: Document): string {
  for (const sheet of Array.from(doc.styleSheets)) {
    for (const rule of Array.from(sheet.cssRules)) {
      const size = /^@page\s*\{[^}]*?\bsize:\s*([^;}]+)/.exec(rule.cssText);
      if (size) return size[1].trim();
    }
  }
  return '';
}

/** Writes the document into a hidden frame and opens its print dialog; a frame without a document ends silently. */
export function printInFrame(html: string, timing: PrintFrameTiming = SETUP_SHEET_PRINT): HTMLIFrameElement | null {
  const frame = document.createElement('iframe');
  frame.setAttribute(
    'style',
    `position:fixed;top:-9999px;left:-9999px;width:${timing.width}px;height:${timing.height}px;border:none;visibility:hidden`,
  );
  document.body.appendChild(frame);
  const doc = frame.contentDocument ?? frame.contentWindow?.document;
  if (!doc) {
    frame.remove();
    return null;
  }
  doc.open();
  doc.write(html);
  doc.close();
  // WebKitGTK's print dialog takes paper and orientation from the shell, not
  // from the document's page rule: the rule goes to the shell first.
  const size = pageRuleSize(doc);
  if (size && inShell()) invoke('set_print_page', { size }).catch((e) => console.error('set_print_page failed:', e));
  // Where print() returns while the dialog is still open (the frame saw
  // "beforeprint" but not yet "afterprint"), the frame stays until the dialog
  // closes: removing it earlier would print a blank page.
  let dialogOpen = false;
  let removeDue = false;
  const win = frame.contentWindow;
  win?.addEventListener('beforeprint', () => {
    dialogOpen = true;
  });
  win?.addEventListener('afterprint', () => {
    dialogOpen = false;
    if (removeDue) frame.remove();
  });
  setTimeout(() => {
    try {
      frame.contentWindow?.focus();
      frame.contentWindow?.print();
    } finally {
      setTimeout(() => {
        removeDue = true;
        if (!dialogOpen) frame.remove();
      }, timing.removeAfterMs);
    }
  }, timing.printAfterMs);
  return frame;
}

export const XLS_MIME = 'application/vnd.ms-excel;charset=utf-8;';

/**
 * Saves the workbook text: the shell's save dialog (a cancel is no failure,
 * and a failing dialog is not answered by a download), else a download.
 * Rejects with the error of a failed save.
 */
export async function saveXls(text: string, filename: string): Promise<void> {
  if (inShell()) {
    const dot = filename.lastIndexOf('.');
    const ext = dot >= 0 ? filename.slice(dot + 1) : '';
    await invoke<string | null>('save_file_dialog', {
      content: text,
      defaultFilename: filename,
      filterName: ext === 'xls' ? 'Excel (XLS)' : ext.toUpperCase(),
      filterExt: ext,
    });
    return;
  }
  const url = URL.createObjectURL(new Blob([text], { type: XLS_MIME }));
  const a = document.createElement('a');
  a.href = url;
  a.download = filename;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  setTimeout(() => {
    a.remove();
    URL.revokeObjectURL(url);
  }, 500);
}

export const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));
