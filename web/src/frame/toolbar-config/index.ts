export {
  TOOLBAR_KEYS,
  TOOLBAR_DEFAULTS,
  TOOLBAR_LABEL_KEYS,
  TOOLBAR_CONFIG_STORAGE_KEY,
  parseToolbarConfig,
  readToolbarConfig,
  storeToolbarConfig,
  type ToolbarConfig,
  type ToolbarKey,
} from './config';
export { ToolbarCustomizeDialog, type ToolbarCustomizeDialogProps } from './ToolbarCustomizeDialog';
