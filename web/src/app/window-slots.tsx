// The bodies of the three tool windows, bound in one place.
export { IsoToleranceCalculator, MachiningCalculator } from '../calculator';
export { SetupSheetWindow } from '../setup-sheet';
