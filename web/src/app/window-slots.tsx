// The bodies of the three tool windows, bound in one place. Until the
// calculators land, their stand-ins show each window's heading so the
// document still has its first paint.
import { useLang } from '../i18n';
export { SetupSheetWindow } from '../setup-sheet';

function ToolWindowHeading({ icon, title }: { icon: string; title: string | undefined }) {
  return (
    <div class="tool-window">
      <header class="tool-window-header">
        <span>{icon}</span> <span>{title}</span>
      </header>
    </div>
  );
}

export function MachiningCalculator() {
  const { t } = useLang();
  return <ToolWindowHeading icon="🧮" title={t('calcTitle')} />;
}

export function IsoToleranceCalculator() {
  const { t } = useLang();
  return <ToolWindowHeading icon="📐" title={t('isoCalcTitle')} />;
}
