export {
  useUpdater, createUpdaterCore, invokeCommand, progressPercent, IDLE_UPDATE_STATE, LAST_UPDATE_CHECK_KEY,
  type UpdateInfo, type UpdateCheckState, type Updater,
} from './useUpdater';
export { UpdateDialog, type UpdateDialogProps } from './UpdateDialog';
