// The bodies of the three tool windows, bound in one place. Until the setup
// sheet lands, its stand-in shows the window's heading so the document still
// has its first paint.
export { IsoToleranceCalculator, MachiningCalculator } from '../calculator';

function ToolWindowHeading({ icon, title }: { icon: string; title: string | undefined }) {
  return (
    <div class="tool-window">
      <header class="tool-window-header">
        <span>{icon}</span> <span>{title}</span>
      </header>
    </div>
  );
}

export function SetupSheetWindow() {
  return <ToolWindowHeading icon="📋" title="Setup Sheet" />;
}
