// Optimise mode as the workspace mounts it: the switch with its
// confirmations, the Misc entry, the comparison the canvas highlights and
// the report dialog.
import { useCallback, useMemo, useRef, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { DIFF_STATUS_NAMES, pipelineOptimizeDiff, type CostOverride, type Move, type SyncPoint } from '../core';
import type { ViewOptimizeDiff } from '../view/ToolpathCanvas';
import { ConfirmDialog } from '../base/ConfirmDialog';
import type { ModeEntry } from '../base/mode-entry';
import { OptimizeReport } from './OptimizeReport';

export interface OptimizeModeProps {
  /** Called once the mode is on (its introduction opens from here). */
  onEntered?(): void;
  optimizeMode: boolean;
  /** Two channels shown (the configuration after the dialect fallback). */
  twoChannel: boolean;
  /** The current K1 and K2 texts. */
  texts: readonly [string, string];
  moves1: readonly Move[];
  moves2: readonly Move[];
  syncPoints: readonly SyncPoint[];
  costOverrides: readonly [Record<string, CostOverride>, Record<string, CostOverride>];
  k1Folder: string;
  setOptimizeMode(on: boolean): void;
  setCostAnalysisMode(on: boolean): void;
  resetChannelCostOverrides(channel: 2): void;
}

export interface OptimizeModeMount {
  toggle(): void;
  openReport(): void;
  /** The Misc menu's entry. */
  entry: ModeEntry;
  /** The comparison of the moves for the canvas, or null. */
  diff: ViewOptimizeDiff | null;
  /** The confirmation and the report while shown. */
  element: ComponentChildren;
}

interface Confirmation {
  title: string;
  message: string;
  confirmLabel: string;
  run(): void;
}

const isBlank = (text: string) => text.trim() === '';

export function useOptimizeMode(props: OptimizeModeProps): OptimizeModeMount {
  const [confirm, setConfirm] = useState<Confirmation | null>(null);
  const [reportOpen, setReportOpen] = useState(false);
  const ref = useRef(props);
  ref.current = props;

  const toggle = useCallback(() => {
    const p = ref.current;
    if (!p.optimizeMode) {
      // The mode compares one-channel programs.
      if (p.twoChannel) return;
      const enter = () => {
        const q = ref.current;
        q.resetChannelCostOverrides(2);
        q.setCostAnalysisMode(false);
        q.setOptimizeMode(true);
        q.onEntered?.();
      };
      // A one-channel configuration may hide a K2 program: never drop it unasked.
      if (isBlank(p.texts[1])) enter();
      else
        setConfirm({
          title: 'Enter Optimize Mode',
          message: 'The K2 channel has content. Discard it and enter Optimize Mode?',
          confirmLabel: 'Discard & Enter',
          run: enter,
        });
      return;
    }
    const leave = () => {
      const q = ref.current;
      setReportOpen(false);
      q.resetChannelCostOverrides(2);
      q.setOptimizeMode(false);
    };
    if (isBlank(p.texts[1])) leave();
    else
      setConfirm({
        title: 'Exit Optimize Mode',
        message: 'The Optimized channel has content. Discard it and exit Optimize Mode?',
        confirmLabel: 'Discard & Exit',
        run: leave,
      });
  }, []);
  const openReport = useCallback(() => setReportOpen(true), []);

  const { optimizeMode, moves1, moves2 } = props;
  const diff = useMemo<ViewOptimizeDiff | null>(() => {
    if (!optimizeMode || moves1.length === 0 || moves2.length === 0) return null;
    try {
      const d = pipelineOptimizeDiff();
      // The pipeline has moved on since these lists were taken.
      if (!d || d.original.length !== moves1.length || d.optimized.length !== moves2.length) return null;
      return {
        original: Array.from(d.original, (s, i) => ({ move: moves1[i], status: DIFF_STATUS_NAMES[s] })),
        optimized: Array.from(d.optimized, (s, i) => ({ move: moves2[i], status: DIFF_STATUS_NAMES[s] })),
        hasDiff: d.hasDiff,
      } as ViewOptimizeDiff;
    } catch (e) {
      console.error(e);
      return null;
    }
  }, [optimizeMode, moves1, moves2]);

  const entry = useMemo<ModeEntry>(
    () => ({ on: optimizeMode, toggle, openReport: optimizeMode ? openReport : undefined }),
    [optimizeMode, toggle, openReport],
  );

  const element = (
    <>
      {confirm && (
        <ConfirmDialog
          title={confirm.title}
          message={confirm.message}
          confirmLabel={confirm.confirmLabel}
          cancelLabel="Cancel"
          onConfirm={() => {
            setConfirm(null);
            confirm.run();
          }}
          onCancel={() => setConfirm(null)}
        />
      )}
      {reportOpen && optimizeMode && (
        <OptimizeReport
          rawOriginal={props.texts[0]}
          rawOptimized={props.texts[1]}
          movesOriginal={moves1}
          movesOptimized={moves2}
          syncPoints={[]}
          costOverridesOrig={props.costOverrides[0]}
          costOverridesOpt={props.costOverrides[1]}
          defaultExportDir={props.k1Folder}
          onClose={() => setReportOpen(false)}
        />
      )}
    </>
  );
  return { toggle, openReport, entry, diff, element };
}
