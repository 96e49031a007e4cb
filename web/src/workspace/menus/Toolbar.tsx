// The toolbar row above the editors: the tools the configuration puts here,
// the check item with its findings badge and channel menu, and the Misc menu
// that holds everything else.
import { useEffect, useRef } from 'preact/hooks';
import { useLang } from '../../i18n';
import { findingsBadge, type FindingLike } from './findings';
import { MiscMenu, type MiscMenuExtras } from './MiscMenu';
import { menuEntryStyle, popupStyle, toolbarButtonStyle } from './styles';
import type { ChannelScope, ToolEntries, ToolEntry } from './types';
import type { WorkspaceMenus } from './useWorkspaceMenus';

export interface ToolbarProps {
  menus: WorkspaceMenus;
  is2ch: boolean;
  /** Number of sync points of the two programs. */
  syncCount: number;
  /** Whether one of the sync points is paired. */
  hasPairedSync: boolean;
  channelNames: { k1: string; k2: string };
  tools: ToolEntries;
  /** Runs the checks on a channel and opens the checks panel; no check item without it. */
  runChecks?(scope: ChannelScope): void;
  /** The checks panel is open. */
  checkActive?: boolean;
  /** The last findings, for the badge. */
  findings?: readonly FindingLike[];
  misc: MiscMenuExtras;
}

const BADGE_COLOURS = { red: 'var(--red)', orange: 'var(--orange)', yellow: 'var(--yellow)' };

const CHECK_SCOPE_COLOURS: Record<ChannelScope, string> = { K1: '#00E5FF', K2: '#FF6D00', BOTH: 'var(--green)' };

/** The channels a check can run on: K1 alone, and in two-channel mode K2 and both. */
export function CheckChannelMenu(props: {
  is2ch: boolean;
  channelNames: { k1: string; k2: string };
  onRun(scope: ChannelScope): void;
}) {
  const { t } = useLang();
  const { k1, k2 } = props.channelNames;
  const entry = (scope: ChannelScope, name: string, text: string | undefined) => (
    <button type="button" data-scope={scope} style={menuEntryStyle()} onClick={() => props.onRun(scope)}>
      <span style={{ color: CHECK_SCOPE_COLOURS[scope], fontWeight: 700 }}>{`${name} `}</span>
      {text}
    </button>
  );
  return (
    <div data-menu="check" style={{ ...popupStyle, minWidth: '200px' }}>
      {entry('K1', k1, t('checkK1'))}
      {props.is2ch ? (
        <>
          {entry('K2', k2, t('checkK2'))}
          {entry('BOTH', `${k1}+${k2}`, t('checkBoth'))}
        </>
      ) : (
        <div style={{ padding: '5px 12px', color: 'var(--text-muted)', fontStyle: 'italic' }}>{t('k2Inactive')}</div>
      )}
    </div>
  );
}

/** Closes the open menu on a press outside `wrapper` (the menu with its own button). */
function useCloseOutside(wrapper: { current: HTMLElement | null }, open: boolean, close: () => void) {
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const el = wrapper.current;
      if (el && e.target instanceof Node && el.contains(e.target)) return;
      close();
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [wrapper, open, close]);
}

export function Toolbar(props: ToolbarProps) {
  const { t } = useLang();
  const { menus, tools } = props;
  const config = menus.config;
  const { openMenu, setOpenMenu, closeMenus } = menus;
  const checkWrap = useRef<HTMLSpanElement>(null);
  const miscWrap = useRef<HTMLSpanElement>(null);
  useCloseOutside(checkWrap, openMenu === 'check', closeMenus);
  useCloseOutside(miscWrap, openMenu === 'misc' || openMenu === 'check-from-misc', closeMenus);

  const runChecks = (scope: ChannelScope) => {
    closeMenus();
    props.runChecks?.(scope);
  };

  const item = (key: keyof ToolEntries, text: string, title?: string, entry: ToolEntry | undefined = tools[key]) =>
    config[key] &&
    entry && (
      <button type="button" data-tool={key} title={title} style={toolbarButtonStyle(entry.active)} onClick={() => entry.run()}>
        {text}
      </button>
    );

  const badge = findingsBadge(props.findings);
  const showSync = props.is2ch && props.syncCount > 0;
  const showAlign = props.is2ch && props.hasPairedSync;
  const miscOpen = openMenu === 'misc' || openMenu === 'check-from-misc';

  return (
    <div class="workspace-toolbar" style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: '4px', padding: '4px 6px' }}>
      {showSync && item('sync', `Sync (${props.syncCount})`)}
      {showAlign && item('align', '⇔ Align')}
      {item('offset', t('posun'), t('posunTitle'))}
      {item('variables', t('variables'), t('macroTitle2'))}
      {item('find', t('findLabel'), t('findTitle'))}
      {config.check && props.runChecks && (
        <span ref={checkWrap} style={{ position: 'relative' }}>
          <button
            type="button"
            data-tool="check"
            title={t('lintTitle2')}
            style={toolbarButtonStyle(props.checkActive || openMenu === 'check')}
            onClick={() => setOpenMenu(openMenu === 'check' ? null : 'check')}
          >
            {t('lintCheck')}
            {badge && (
              <span
                data-role="findings-badge"
                data-tone={badge.tone}
                style={{
                  marginLeft: '5px',
                  padding: '0 5px',
                  borderRadius: '8px',
                  fontSize: '10px',
                  fontWeight: 700,
                  color: '#000',
                  background: BADGE_COLOURS[badge.tone],
                }}
              >
                {badge.count}
              </span>
            )}
          </button>
          {openMenu === 'check' && <CheckChannelMenu is2ch={props.is2ch} channelNames={props.channelNames} onRun={runChecks} />}
        </span>
      )}
      {item('statistics', t('statistics'))}
      <span ref={miscWrap} style={{ position: 'relative' }}>
        <button
          type="button"
          data-action="misc"
          style={toolbarButtonStyle(miscOpen)}
          onClick={() => setOpenMenu(miscOpen ? null : 'misc')}
        >
          {t('miscMenu')} ▼
        </button>
        {openMenu === 'misc' && (
          <MiscMenu
            menus={menus}
            is2ch={props.is2ch}
            syncCount={props.syncCount}
            showSync={showSync}
            showAlign={showAlign}
            tools={tools}
            hasChecks={!!props.runChecks}
            extras={props.misc}
          />
        )}
        {openMenu === 'check-from-misc' && (
          <CheckChannelMenu is2ch={props.is2ch} channelNames={props.channelNames} onRun={runChecks} />
        )}
      </span>
      {item('machiningCalc', t('machiningCalc'))}
      {item('isoTolerance', t('isoToleranceCalc'))}
      {item('compare', t('compareGcode'))}
      {item('renumber', t('renumberNNumbers'))}
      {item('removeSpaces', t('removeSpaces'))}
      {item('beautify', t('beautifyGcode'))}
      {item('exportDxf', t('exportDxf'))}
      {item('setupSheet', t('generateSetupSheet'))}
      {item('cam', '⚙ ' + t('camGenerateToolpath'))}
      {item('snippet', '📎 ' + t('snippetLibrary'))}
    </div>
  );
}
