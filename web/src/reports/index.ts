// Reports: the statistics panel, optimise mode and its comparison report, the
// cost analysis mode and the reports' documents.
export { StatisticsPanel, type StatisticsPanelProps } from './StatisticsPanel';
export * from './statistics';
export { useStatisticsPanel, type StatisticsPanelMount } from './useStatisticsPanel';
export { OptimizeReport, type OptimizeReportProps } from './OptimizeReport';
export { useOptimizeMode, type OptimizeModeMount, type OptimizeModeProps } from './useOptimizeMode';
export { CostAnalysisReport, type CostAnalysisReportProps } from './CostAnalysisReport';
export { ModeOnboarding, shouldShowOnboarding, ONBOARDING_KEYS, type OnboardingMode } from './ModeOnboarding';
export { useCostAnalysisMode, type CostAnalysisModeMount } from './useCostAnalysisMode';
export { exportOptimizeReportXlsx, printOptimizeReport, printCostReport, groupedQuantity } from './report-outputs';
