// The setup sheet window.
export { SetupSheetWindow } from './SetupSheetWindow';
