// Reports: the statistics panel.
export { StatisticsPanel, type StatisticsPanelProps } from './StatisticsPanel';
export * from './statistics';
