// How the reports' documents leave the page: the optimise report's workbook
// through the shell's binary save dialog or as a download, and both printouts
// through the hidden print frame the setup sheet uses.
import {
  buildOptimizeReportXlsx,
  costReportPrintHtml,
  optimizeReportPrintHtml,
  type BreakEven,
  type ChangeLogEntry,
  type CostOverride,
  type CostReportPrint,
  type EnergyEstimate,
  type OptimizeReportPrint,
  type TimeBreakdown,
  type ToolComparison,
  type ToolEntry,
} from '../core';
import { inShell, invoke } from '../shell/bridge';
import { printInFrame, type PrintFrameTiming } from '../setup-sheet/outputs';

export const XLSX_MIME = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
export const REPORT_PRINT: PrintFrameTiming = { width: 1200, height: 900, printAfterMs: 400, removeAfterMs: 4000 };

function base64Bytes(text: string): Uint8Array<ArrayBuffer> {
  const raw = atob(text);
  const bytes = new Uint8Array(new ArrayBuffer(raw.length));
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

function download(bytes: Uint8Array<ArrayBuffer>, fileName: string): void {
  const url = URL.createObjectURL(new Blob([bytes], { type: XLSX_MIME }));
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 5000);
}

/**
 * Builds the workbook and saves it: the shell's save dialog (a saved path or a
 * cancel ends the export), else, or when the dialog fails, a download.
 * Rejects when building the archive or the download fails.
 */
export async function exportOptimizeReportXlsx(
  name: string,
  originalTools: readonly ToolEntry[],
  optimizedTools: readonly ToolEntry[],
  originalCosts: Record<string, CostOverride>,
  optimizedCosts: Record<string, CostOverride>,
  comparison: ToolComparison,
  quantity = 0,
  defaultDir = '',
  changeLog?: readonly ChangeLogEntry[] | null,
  breakdowns?: { orig: TimeBreakdown; opt: TimeBreakdown } | null,
  energy?: EnergyEstimate | null,
  breakEven?: BreakEven | null,
): Promise<void> {
  const { fileName, contentBase64 } = buildOptimizeReportXlsx(
    name, originalTools, optimizedTools, originalCosts, optimizedCosts, comparison, quantity, defaultDir,
    changeLog, breakdowns, energy, breakEven,
  );
  if (inShell()) {
    try {
      await invoke<string | null>('save_binary_file_dialog', {
        contentBase64,
        defaultFilename: fileName,
        defaultDir,
        filterName: 'Excel Workbook (XLSX)',
        filterExt: 'xlsx',
      });
      return;
    } catch (e) {
      console.error('save_binary_file_dialog failed, falling back to download:', e);
    }
  }
  download(base64Bytes(contentBase64), fileName);
}

/** The quantity grouped in thousands as the system locale writes it. */
export const groupedQuantity = (q: number): string => q.toLocaleString();

export function printOptimizeReport(figures: OptimizeReportPrint): HTMLIFrameElement | null {
  return printInFrame(optimizeReportPrintHtml(figures), REPORT_PRINT);
}

export function printCostReport(figures: CostReportPrint): HTMLIFrameElement | null {
  return printInFrame(costReportPrintHtml(figures), REPORT_PRINT);
}
