export { CamRoughingDialog, type CamRoughingDialogProps } from './CamRoughingDialog';
export { useCamWorkflow, type CamBlockRecord, type CamRegenTarget } from './useCamWorkflow';
export * from './params';
