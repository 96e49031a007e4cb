import { initCore } from '../core';

void initCore();
