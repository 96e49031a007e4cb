import { initCore } from '../core';
import { mountPage } from './mount';

mountPage('index');
void initCore();
