// The band under the file bars that says which mode is on, with its report
// button and the way out.
import { useLang } from '../../i18n';

export interface ModeBannersProps {
  optimizeMode: boolean;
  costAnalysisMode: boolean;
  onToggleOptimizeMode(): void;
  onToggleCostAnalysisMode(): void;
  onOpenOptimizeReport?(): void;
  onOpenCostReport?(): void;
}

const bandStyle = (background: string, border: string, color: string) => ({
  display: 'flex',
  alignItems: 'center',
  gap: '8px',
  padding: '4px 10px',
  fontSize: '12px',
  background,
  borderBottom: `1px solid ${border}`,
  color,
});

const bandButton = (color: string) => ({
  padding: '2px 8px',
  fontSize: '11px',
  background: 'transparent',
  color,
  border: `1px solid ${color}`,
  borderRadius: '4px',
  cursor: 'pointer',
});

export function ModeBanners(props: ModeBannersProps) {
  const { t } = useLang();
  if (props.optimizeMode) {
    const color = '#fdba74';
    return (
      <div data-banner="optimize" style={bandStyle('rgba(251,146,60,0.15)', 'rgba(251,146,60,0.4)', color)}>
        <span>⚙</span>
        <span style={{ flex: '1 1 auto' }}>{t('optimizeModeActiveBanner')}</span>
        {props.onOpenOptimizeReport && (
          <button type="button" data-action="report" style={bandButton(color)} onClick={props.onOpenOptimizeReport}>
            {t('getReport')}
          </button>
        )}
        <button type="button" data-action="exit" title={t('exitOptimizeMode')} style={{ ...bandButton(color), border: 'none' }} onClick={props.onToggleOptimizeMode}>
          ✕
        </button>
      </div>
    );
  }
  if (props.costAnalysisMode) {
    const color = '#6ee7b7';
    return (
      <div data-banner="cost" style={bandStyle('rgba(52,211,153,0.12)', 'rgba(52,211,153,0.35)', color)}>
        <span>$</span>
        <span style={{ flex: '1 1 auto' }}>{t('costModeActiveBanner')}</span>
        {props.onOpenCostReport && (
          <button type="button" data-action="report" style={bandButton(color)} onClick={props.onOpenCostReport}>
            {t('getCostReport')}
          </button>
        )}
        <button type="button" data-action="exit" title={t('exitCostAnalysisMode')} style={{ ...bandButton(color), border: 'none' }} onClick={props.onToggleCostAnalysisMode}>
          ✕
        </button>
      </div>
    );
  }
  return null;
}
