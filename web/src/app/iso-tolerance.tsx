import { initCore } from '../core';
import { applyStoredTheme } from '../theme';
import { mountPage } from './mount';

mountPage('iso-tolerance');
// Tool windows follow the stored theme once, when they are up.
applyStoredTheme();
void initCore();
