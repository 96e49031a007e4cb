// Reports: the statistics panel.
export { StatisticsPanel, type StatisticsPanelProps } from './StatisticsPanel';
export * from './statistics';
export { useStatisticsPanel, type StatisticsPanelMount } from './useStatisticsPanel';
