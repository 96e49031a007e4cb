// The cost analysis mode as the workspace mounts it: the mode switch, its
// Misc entries and banner button, the cost report and the modes' introductions.
import { useCallback, useEffect, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import type { CostOverrideMap, Move } from '../core';
import type { ModeEntry } from '../base/mode-entry';
import { CostAnalysisReport } from './CostAnalysisReport';
import { ModeOnboarding, shouldShowOnboarding, type OnboardingMode } from './ModeOnboarding';

export interface CostAnalysisModeMount {
  toggleCostAnalysisMode(): void;
  /** The Misc menu's entry (MiscMenuExtras.cost). */
  miscEntry: ModeEntry;
  /** Opens the cost report (the banner's button). */
  openReport(): void;
  /** The open report and introduction. */
  element: ComponentChildren;
  /** For the optimise switch: opens its introduction when it is turned on. */
  optimizeModeTurnedOn(): void;
}

export function useCostAnalysisMode(props: {
  costAnalysisMode: boolean;
  setCostAnalysisMode(on: boolean): void;
  optimizeMode: boolean;
  /** The K1 program and moves: the report covers K1 alone. */
  rawProgram: string;
  moves: readonly Move[];
  /** The moves are the pipeline's: the core prices them where they are. */
  fromPipeline?: boolean;
  costOverrides: CostOverrideMap;
  closeMenus?(): void;
}): CostAnalysisModeMount {
  const [reportOpen, setReportOpen] = useState(false);
  const [onboarding, setOnboarding] = useState<OnboardingMode | null>(null);
  const { costAnalysisMode, setCostAnalysisMode, optimizeMode, closeMenus } = props;
  // Leaving the mode by any way (the optimise switch too) closes the report.
  useEffect(() => {
    if (!costAnalysisMode) setReportOpen(false);
  }, [costAnalysisMode]);

  const toggleCostAnalysisMode = useCallback(() => {
    if (costAnalysisMode) {
      setCostAnalysisMode(false);
      setReportOpen(false);
      closeMenus?.();
      return;
    }
    if (optimizeMode) return;
    setCostAnalysisMode(true);
    if (shouldShowOnboarding('cost')) setOnboarding('cost');
    closeMenus?.();
  }, [costAnalysisMode, optimizeMode, setCostAnalysisMode, closeMenus]);

  const openReport = useCallback(() => {
    setReportOpen(true);
    closeMenus?.();
  }, [closeMenus]);

  const optimizeModeTurnedOn = useCallback(() => {
    if (shouldShowOnboarding('optimize')) setOnboarding('optimize');
  }, []);


  const element = (
    <>
      {reportOpen && costAnalysisMode && (
        <CostAnalysisReport
          rawProgram={props.rawProgram}
          moves={props.moves}
          fromPipeline={props.fromPipeline}
          costOverrides={props.costOverrides}
          onClose={() => setReportOpen(false)}
        />
      )}
      {onboarding && <ModeOnboarding mode={onboarding} onClose={() => setOnboarding(null)} />}
    </>
  );

  return {
    toggleCostAnalysisMode,
    miscEntry: { on: costAnalysisMode, toggle: toggleCostAnalysisMode, openReport },
    openReport,
    element,
    optimizeModeTurnedOn,
  };
}
