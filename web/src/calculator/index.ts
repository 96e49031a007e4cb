export { MachiningCalculator } from './MachiningCalculator';
export { IsoToleranceCalculator } from './IsoToleranceCalculator';
export { CalculatorField, ResultField, type CalculatorFieldProps, type ResultFieldProps } from './fields';
