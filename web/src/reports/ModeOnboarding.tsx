// The first-use introductions of the optimise and cost analysis modes.
import { useState } from 'preact/hooks';
import { useLang, type TextKey } from '../i18n';
import { readStorage, writeStorage } from '../base/storage';

export type OnboardingMode = 'optimize' | 'cost';

export const ONBOARDING_KEYS: Record<OnboardingMode, string> = {
  optimize: 'onboarding-optimize-mode-seen',
  cost: 'onboarding-cost-analysis-mode-seen',
};

/** True unless the mode's key holds exactly "true" (also when storage cannot be read). */
export function shouldShowOnboarding(mode: OnboardingMode): boolean {
  return readStorage(ONBOARDING_KEYS[mode]) !== 'true';
}

const TEXTS: Record<OnboardingMode, { icon: string; accent: string; title: TextKey; desc: TextKey; steps: TextKey[] }> = {
  optimize: {
    icon: '⚙',
    accent: '#fb923c',
    title: 'onboardingOptimizeTitle',
    desc: 'onboardingOptimizeDesc',
    steps: ['onboardingOptimizeStep1', 'onboardingOptimizeStep2', 'onboardingOptimizeStep3', 'onboardingOptimizeStep4'],
  },
  cost: {
    icon: '💰',
    accent: '#34d399',
    title: 'onboardingCostTitle',
    desc: 'onboardingCostDesc',
    steps: ['onboardingCostStep1', 'onboardingCostStep2', 'onboardingCostStep3'],
  },
};

export function ModeOnboarding(props: { mode: OnboardingMode; onClose(): void }) {
  const { t } = useLang();
  const [dontShow, setDontShow] = useState(false);
  const spec = TEXTS[props.mode];
  const close = () => {
    if (dontShow) writeStorage(ONBOARDING_KEYS[props.mode], 'true');
    props.onClose();
  };
  return (
    <div
      data-onboarding={props.mode}
      style={{ position: 'fixed', inset: 0, zIndex: 1200, background: 'rgba(0,0,0,0.5)', display: 'flex', alignItems: 'center', justifyContent: 'center' }}
      onClick={(e) => {
        if (e.target === e.currentTarget) close();
      }}
    >
      <div
        role="dialog"
        style={{ width: '460px', maxWidth: '94vw', background: 'var(--panel, #1e1e1e)', color: 'var(--text, #ddd)', border: `1px solid ${spec.accent}`, borderTop: `3px solid ${spec.accent}`, borderRadius: '8px', padding: '18px 20px', boxShadow: '0 12px 40px rgba(0,0,0,0.5)' }}
      >
        <div style={{ display: 'flex', alignItems: 'center', gap: '10px', marginBottom: '10px' }}>
          <span style={{ fontSize: '22px', color: spec.accent }}>{spec.icon}</span>
          <h3 style={{ margin: 0, fontSize: '16px', color: spec.accent }}>{t(spec.title)}</h3>
        </div>
        <p style={{ margin: '0 0 12px', fontSize: '13px', lineHeight: 1.5 }}>{t(spec.desc)}</p>
        <ul style={{ margin: '0 0 16px', paddingLeft: '4px', listStyle: 'none', fontSize: '12px', lineHeight: 1.7 }}>
          {spec.steps.map((k) => (
            <li key={k}>{t(k)}</li>
          ))}
        </ul>
        <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: '10px' }}>
          <label style={{ display: 'flex', alignItems: 'center', gap: '6px', fontSize: '12px', cursor: 'pointer' }}>
            <input type="checkbox" data-field="dont-show" checked={dontShow} onChange={(e) => setDontShow((e.target as HTMLInputElement).checked)} />
            {t('onboardingDontShow')}
          </label>
          <button
            type="button"
            data-action="got-it"
            style={{ padding: '6px 16px', background: spec.accent, color: '#111', border: 'none', borderRadius: '4px', cursor: 'pointer', fontWeight: 600 }}
            onClick={close}
          >
            {t('onboardingGotIt')}
          </button>
        </div>
      </div>
    </div>
  );
}
