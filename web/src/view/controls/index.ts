// The view controls of the workspace: filter bar, tool chips, sync table and
// the fit and measure bar, with the view state they set.
export {
  initialViewControls, toggled, toggledFeed, toolKey, useViewControls, viewControlActions,
  type PathMode, type ViewControls, type ViewControlActions,
} from './viewControls';
export { FilterBar, type FilterBarProps } from './FilterBar';
export { ToolChips, chipColor, type ToolChipsProps } from './ToolChips';
export { SyncTable, syncRowTexts, type SyncTableProps, type SyncRowTexts } from './SyncTable';
export { FitBar, measurementText, type FitBarProps } from './FitBar';
