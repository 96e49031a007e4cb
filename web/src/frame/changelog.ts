// The release history shown in the changelog panel, newest first.

export interface ChangelogEntry {
  version: string;
  date: string;
  changes: readonly string[];
}

export const CHANGELOG: readonly ChangelogEntry[] = [
  {
    version: 'v1.5.8',
    date: '2026-09-19',
    changes: [
      'G-code Formatter — new tool for cleaning and normalizing G-code: uppercase addresses, word spacing, decimal places, G/M code padding, and comment spacing.',
    ],
  },
  { version: 'v1.5.7', date: '2026-09-16', changes: ['Setup sheet — spindle speed and feed ranges per tool, with the G50 limit check.'] },
  {
    version: 'v1.5.6',
    date: '2026-09-13',
    changes: [
      'Cost analysis mode — tool cost per part from insert price, edges and tool life.',
      'Cost analysis report with a time breakdown and a printable summary.',
    ],
  },
  {
    version: 'v1.5.5',
    date: '2026-09-09',
    changes: [
      'Optimize Mode — compare the original program with an optimized copy side by side.',
      'Comparison report — cycle time, tool changes and per-tool differences.',
      'Break-even calculation for the optimized program.',
      'Excel export of the comparison report.',
    ],
  },
  {
    version: 'v1.5.4',
    date: '2026-09-08',
    changes: [
      'Setup sheet window — tool tables for both channels with a tool path drawing.',
      'Setup sheet print and XLS export.',
      'Column picker and manual rows in the setup sheet.',
      'Cost overrides per tool shared between the setup sheet and the reports.',
    ],
  },
  { version: 'v1.5.3', date: '2026-09-03', changes: ['ISO 286 limits calculator — limit deviations of holes and shafts.'] },
  {
    version: 'v1.5.2',
    date: '2026-09-02',
    changes: [
      'Machining data calculator — cutting speed, spindle speed, feed and cutting time.',
      'Surface roughness estimate from feed and nose radius.',
      'Calculators open in their own windows.',
    ],
  },
  {
    version: 'v1.5.1',
    date: '2026-08-30',
    changes: [
      'CAM roughing — generate roughing passes from a contour picked on the DXF overlay.',
      'Finishing pass with tool nose radius compensation.',
      'Roughing presets and last-used parameters.',
      'Generated blocks are marked and can be regenerated.',
    ],
  },
  { version: 'v1.4.8', date: '2026-08-23', changes: ['DXF export of the tool path, split by tool and channel.'] },
  {
    version: 'v1.4.7',
    date: '2026-08-21',
    changes: [
      'DXF overlay — import a drawing and lay it over either channel.',
      'Overlay layers, colours, scale and zero point.',
      'Snapping and measuring on the drawing.',
    ],
  },
  {
    version: 'v1.4.6',
    date: '2026-08-01',
    changes: [
      'Customizable toolbar — choose which tools appear in the main toolbar vs Misc dropdown, persisted across sessions.',
      'Remove Spaces tool — new Misc menu option to strip or collapse extra spaces in G-code, with comment-aware mode.',
      'Renumber tool for N numbers, per tool block.',
      'Keyboard shortcuts for the simulation and the tools.',
    ],
  },
  { version: 'v1.4.5', date: '2026-07-31', changes: ['Snippet library with placeholders and Tab triggers.'] },
  {
    version: 'v1.4.4',
    date: '2026-07-31',
    changes: [
      'Built-in Fanuc and Siemens cycle snippets with diagrams.',
      'Save your own snippets from the editor.',
      'Import and export of the snippet library.',
    ],
  },
  {
    version: 'v1.4.3',
    date: '2026-07-15',
    changes: ['Compare view — line difference against a file.', 'Path comparison of two programs on the lathe view.'],
  },
  {
    version: 'v1.4.2',
    date: '2026-07-15',
    changes: [
      'Statistics panel — cycle time per channel and tool.',
      'Synchronized total time for two channels.',
      'Tool change time in the cycle time.',
    ],
  },
  {
    version: 'v1.4.1',
    date: '2026-07-14',
    changes: [
      'Fagor, Okuma, Mitsubishi and Haas dialects.',
      'Dialect rule sets in the Check Engine.',
      'Reference point return in the simulation.',
    ],
  },
  { version: 'v1.4.0', date: '2026-07-12', changes: ['Light theme and theme switching in the settings.'] },
  { version: 'v1.3.8', date: '2026-07-05', changes: ['Interface in Slovak, Czech, English, Polish and German.'] },
  {
    version: 'v1.3.7',
    date: '2026-07-02',
    changes: [
      'Loop playback between tools or sync points.',
      'Playback speeds from 0.1× to 4×.',
      'Distances since the last sync point in the step panel.',
    ],
  },
  { version: 'v1.3.5', date: '2026-06-22', changes: ['Aligned sync view of both programs.'] },
  {
    version: 'v1.3.4',
    date: '2026-06-21',
    changes: ['Canned cycles G71, G72, G70 and G76 in the simulation.', 'Siemens CYCLE95 stock removal.'],
  },
  { version: 'v1.3.3', date: '2026-06-20', changes: ['Measuring tool with snapping on the lathe view.'] },
  {
    version: 'v1.3.2',
    date: '2026-06-20',
    changes: ['Machine presets and saved machines.', 'Channel directions and Z offset in the machine configurator.'],
  },
  {
    version: 'v1.3.1',
    date: '2026-06-19',
    changes: ['Drag and drop of program files onto either channel.', 'Save and overwrite of the original file.'],
  },
  {
    version: 'v1.3',
    date: '2026-06-18',
    changes: ['Tool chips and feed filter on the lathe view.', 'Move information line with feed and cutting speed.'],
  },
  {
    version: 'v1.2',
    date: '2026-06-16',
    changes: ['Siemens 840D dialect support.', 'Check Engine — dialect-aware G-code linter.', 'Find & Replace panel with regex support.', 'Auto-update system.'],
  },
  {
    version: 'v1.0',
    date: '2025-06-08',
    changes: [
      '2-channel CNC simulation (K1 + K2 dual-turret), step-through and full-path mode, sync panel, machine configurator, G-code linter, Fanuc macro variables, Translate/Offset.',
    ],
  },
];
