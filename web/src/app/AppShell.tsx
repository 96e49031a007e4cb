// The main window's frame: the header, the workspace with the two program
// texts (empty at every start, never stored) and whichever panel is open.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { readStorage } from '../base/storage';
import { Header } from '../frame/Header';
import { FALLBACK_VERSION_TEXT, queryAppVersion } from '../frame/app-version';
import { PanelBoundary } from '../frame/PanelBoundary';
import {
  BugReportDialog,
  ChangelogDialog,
  EditorWorkspace,
  SettingsPanel,
  UpdateDialog,
  useUpdater,
} from './main-slots';

const AUTO_CHECK_KEY = 'autoCheckUpdates';
const AUTO_CHECK_DELAY_MS = 3000;

export function AppShell() {
  const [gcode, setGcode] = useState('');
  const [gcode2, setGcode2] = useState('');
  const [changelogOpen, setChangelogOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [bugReportOpen, setBugReportOpen] = useState(false);
  const [updateDialogOpen, setUpdateDialogOpen] = useState(false);
  const [versionText, setVersionText] = useState(FALLBACK_VERSION_TEXT);
  // Follows the configuration the workspace actually runs (the optimise mode
  // forces two channels whatever the stored configuration says).
  const [twoChannels, setTwoChannels] = useState(false);
  const updater = useUpdater();

  useEffect(() => {
    let live = true;
    queryAppVersion().then(
      (version) => {
        if (live) setVersionText('v' + version);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  // One automatic check a few seconds after the frame is first shown, unless
  // the user switched it off.
  const { check } = updater;
  useEffect(() => {
    if (readStorage(AUTO_CHECK_KEY) === 'false') return;
    const timer = setTimeout(() => {
      check().catch(() => {});
    }, AUTO_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [check]);

  // A release that turns up while the settings panel is closed opens the
  // update dialog; with the panel open, the panel offers it instead.
  const wasAvailable = useRef(false);
  const available = updater.state.available;
  useEffect(() => {
    if (available && !wasAvailable.current && !settingsOpen) setUpdateDialogOpen(true);
    wasAvailable.current = available;
  }, [available, settingsOpen]);

  const toggleSettings = useCallback(() => {
    setSettingsOpen((open) => !open);
    setChangelogOpen(false);
  }, []);
  const toggleBugReport = useCallback(() => {
    setBugReportOpen((open) => !open);
    setSettingsOpen(false);
    setChangelogOpen(false);
  }, []);
  const toggleChangelog = useCallback(() => {
    setChangelogOpen((open) => !open);
    setSettingsOpen(false);
  }, []);
  const closeSettings = useCallback(() => setSettingsOpen(false), []);
  const closeChangelog = useCallback(() => setChangelogOpen(false), []);
  const closeBugReport = useCallback(() => setBugReportOpen(false), []);
  const closeUpdateDialog = useCallback(() => setUpdateDialogOpen(false), []);
  const openUpdateDialog = useCallback(() => {
    setSettingsOpen(false);
    setUpdateDialogOpen(true);
  }, []);

  return (
    <div class="app-shell">
      <Header
        versionText={versionText}
        settingsOpen={settingsOpen}
        bugReportOpen={bugReportOpen}
        changelogOpen={changelogOpen}
        updateAvailable={available}
        onToggleSettings={toggleSettings}
        onToggleBugReport={toggleBugReport}
        onToggleChangelog={toggleChangelog}
      />
      <div class="app-workspace">
        <EditorWorkspace
          gcode={gcode}
          gcode2={gcode2}
          onGcodeChange={setGcode}
          onGcodeChange2={setGcode2}
          onTwoChannelsChange={setTwoChannels}
        />
      </div>
      <PanelBoundary name="changelog">{changelogOpen && <ChangelogDialog onClose={closeChangelog} />}</PanelBoundary>
      <PanelBoundary name="settings">
        {settingsOpen && <SettingsPanel onClose={closeSettings} updater={updater} onOpenUpdateDialog={openUpdateDialog} />}
      </PanelBoundary>
      <PanelBoundary name="bug-report">
        {bugReportOpen && (
          <BugReportDialog onClose={closeBugReport} appVersion={versionText} gcode={gcode} gcode2={gcode2} is2ch={twoChannels} />
        )}
      </PanelBoundary>
      <PanelBoundary name="update">{updateDialogOpen && <UpdateDialog onClose={closeUpdateDialog} updater={updater} />}</PanelBoundary>
    </div>
  );
}
