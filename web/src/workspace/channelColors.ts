// The channels' colours in the file bars, the editor headers and the drop overlay.
export const K1_COLOR = '#00E5FF';
export const K2_COLOR = '#FF6D00';
export const SINGLE_COLOR = '#60a5fa';
