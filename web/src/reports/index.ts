// Reports: the statistics panel, optimise mode and its comparison report.
export { StatisticsPanel, type StatisticsPanelProps } from './StatisticsPanel';
export * from './statistics';
export { useStatisticsPanel, type StatisticsPanelMount } from './useStatisticsPanel';
export { OptimizeReport, type OptimizeReportProps } from './OptimizeReport';
export { useOptimizeMode, type OptimizeModeMount, type OptimizeModeProps } from './useOptimizeMode';
