// The language flags of the settings panel, drawn on a 60 × 40 grid.
import type { LangCode } from '../i18n';

const W = 60;
const H = 40;

function UnionFlag() {
  return (
    <>
      <rect width={W} height={H} fill="#012169" />
      <path d={`M0,0 L${W},${H} M${W},0 L0,${H}`} stroke="#fff" stroke-width="8" />
      <path d={`M0,0 L${W},${H} M${W},0 L0,${H}`} stroke="#C8102E" stroke-width="4" />
      <path d={`M${W / 2},0 V${H} M0,${H / 2} H${W}`} stroke="#fff" stroke-width="12" />
      <path d={`M${W / 2},0 V${H} M0,${H / 2} H${W}`} stroke="#C8102E" stroke-width="8" />
    </>
  );
}

const thirds = (a: string, b: string, c: string) => (
  <>
    <rect width={W} height={H / 3} fill={a} />
    <rect y={H / 3} width={W} height={H / 3} fill={b} />
    <rect y={(2 * H) / 3} width={W} height={H / 3} fill={c} />
  </>
);

function SlovakFlag() {
  return (
    <>
      {thirds('#fff', '#0B4EA2', '#EE1C25')}
      {/* The shield near the hoist: white outline, blue over red over a blue base, a small white cross. */}
      <path d="M12,9 H28 V22 Q28,31 20,34 Q12,31 12,22 Z" fill="#fff" />
      <path d="M13.5,10.5 H26.5 V22 Q26.5,29.5 20,32.3 Q13.5,29.5 13.5,22 Z" fill="#EE1C25" />
      <path d="M14.3,27 Q17,25 20,27 Q23,25 25.7,27 Q24,30.5 20,32.3 Q16,30.5 14.3,27 Z" fill="#0B4EA2" />
      <path d="M19,13 H21 V15 H23.5 V17 H21 V19 H24.5 V21 H21 V25 H19 V21 H15.5 V19 H19 V17 H16.5 V15 H19 Z" fill="#fff" />
    </>
  );
}

const FLAGS: Record<LangCode, () => preact.JSX.Element> = {
  en: UnionFlag,
  de: () => thirds('#000', '#DD0000', '#FFCC00'),
  pl: () => (
    <>
      <rect width={W} height={H / 2} fill="#fff" />
      <rect y={H / 2} width={W} height={H / 2} fill="#DC143C" />
    </>
  ),
  cz: () => (
    <>
      <rect width={W} height={H / 2} fill="#fff" />
      <rect y={H / 2} width={W} height={H / 2} fill="#D7141A" />
      <path d={`M0,0 L${W / 2},${H / 2} L0,${H} Z`} fill="#11457E" />
    </>
  ),
  sk: SlovakFlag,
};

export function Flag({ code }: { code: LangCode }) {
  const Draw = FLAGS[code];
  return (
    <svg width="16" height="11" viewBox={`0 0 ${W} ${H}`} preserveAspectRatio="none" aria-hidden="true" style={{ display: 'block', flexShrink: 0 }}>
      <Draw />
    </svg>
  );
}
