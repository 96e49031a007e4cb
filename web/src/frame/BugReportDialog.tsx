// The bug report dialog: a description (at least ten characters), optional
// steps, and a few facts about the program, posted to the report service.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useLang } from '../i18n';
import { HeaderPanel, cardBase, closeButtonStyle } from './HeaderPanel';
import { REPORT_ORIGIN, buildBugReportBody, clientPlatform, descriptionLongEnough, sendBugReport } from './bugReport';

export interface BugReportDialogProps {
  onClose(): void;
  appVersion: string;
  gcode: string;
  gcode2: string;
  is2ch: boolean;
  /** The report service's origin; the build setting unless a test gives another. */
  reportOrigin?: string;
}

const SUCCESS_CLOSE_MS = 2500;

type Result = { kind: 'success' | 'error'; message: string } | null;

const areaStyle = {
  width: '100%',
  resize: 'none' as const,
  background: 'var(--bg-secondary)',
  color: 'var(--text-primary)',
  border: '1px solid var(--border)',
  borderRadius: '6px',
  padding: '6px 8px',
  fontSize: '12px',
  fontFamily: 'inherit',
};

export function BugReportDialog({ onClose, appVersion, gcode, gcode2, is2ch, reportOrigin = REPORT_ORIGIN }: BugReportDialogProps) {
  const { t } = useLang();
  const [description, setDescription] = useState('');
  const [steps, setSteps] = useState('');
  const [includeProgramInfo, setIncludeProgramInfo] = useState(true);
  const [sending, setSending] = useState(false);
  const [result, setResult] = useState<Result>(null);
  const [tooShort, setTooShort] = useState(false);
  // Closing ends a request still under way and the success timer, so neither
  // reaches a dialog opened later.
  const request = useRef<AbortController | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  useEffect(
    () => () => {
      request.current?.abort();
      if (closeTimer.current) clearTimeout(closeTimer.current);
    },
    [],
  );

  const send = async () => {
    if (!descriptionLongEnough(description)) {
      setTooShort(true);
      return;
    }
    setTooShort(false);
    setSending(true);
    setResult(null);
    const controller = new AbortController();
    request.current = controller;
    const body = buildBugReportBody({ description, steps, appVersion, platform: clientPlatform(), includeProgramInfo, is2ch, gcode, gcode2 });
    const outcome = await sendBugReport(reportOrigin, body, controller.signal);
    if (controller.signal.aborted) return;
    request.current = null;
    if (outcome.ok) {
      setResult({ kind: 'success', message: t('bugReportSuccess') });
      closeTimer.current = setTimeout(() => onCloseRef.current(), SUCCESS_CLOSE_MS);
    } else {
      setResult({ kind: 'error', message: outcome.message ?? t('bugReportError') });
    }
    setSending(false);
  };

  return (
    <HeaderPanel
      name="bug-report"
      onClose={onClose}
      backdrop="rgba(0,0,0,0.6)"
      cardStyle={{ ...cardBase, width: 'calc(100% - 32px)', maxWidth: '448px', left: '50%', top: '50%', transform: 'translate(-50%, -50%)', padding: '14px 16px' }}
    >
      <div style={{ display: 'flex', alignItems: 'center', gap: '8px', marginBottom: '10px' }}>
        <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">
          <circle cx="12" cy="12" r="10" fill="none" stroke="#ef4444" stroke-width="2" />
          <line x1="12" y1="7" x2="12" y2="13" stroke="#ef4444" stroke-width="2" stroke-linecap="round" />
          <circle cx="12" cy="17" r="1.3" fill="#ef4444" />
        </svg>
        <span style={{ flex: 1, fontWeight: 700 }}>{t('bugReportTitle')}</span>
        <button type="button" class="app-panel-close" style={closeButtonStyle} onClick={onClose}>
          ✕
        </button>
      </div>
      <label style={{ display: 'block', fontSize: '12px', marginBottom: '4px' }}>{`${t('bugReportDesc')} *`}</label>
      <textarea
        data-field="description"
        rows={4}
        placeholder={t('bugReportDescPlaceholder')}
        value={description}
        style={{ ...areaStyle, borderColor: tooShort ? '#ef4444' : 'var(--border)' }}
        onInput={(e) => {
          const v = e.currentTarget.value;
          setDescription(v);
          if (tooShort && descriptionLongEnough(v)) setTooShort(false);
        }}
      />
      {tooShort && (
        <div data-too-short style={{ color: '#ef4444', fontSize: '11px', marginTop: '2px' }}>
          {t('bugReportDescRequired')}
        </div>
      )}
      <label style={{ display: 'block', fontSize: '12px', margin: '8px 0 4px' }}>{t('bugReportSteps')}</label>
      <textarea data-field="steps" rows={3} placeholder={t('bugReportStepsPlaceholder')} value={steps} style={areaStyle} onInput={(e) => setSteps(e.currentTarget.value)} />
      <div style={{ fontSize: '11px', color: 'var(--text-muted)', margin: '8px 0' }}>{`${t('bugReportAutoInfo')}: ${appVersion}`}</div>
      <label style={{ display: 'flex', alignItems: 'center', gap: '6px', fontSize: '12px', marginBottom: '8px' }}>
        <input type="checkbox" data-field="include-program" checked={includeProgramInfo} onChange={(e) => setIncludeProgramInfo(e.currentTarget.checked)} />
        {t('bugReportIncludeProg')}
      </label>
      {result && (
        <div
          data-result={result.kind}
          style={{
            padding: '6px 8px', borderRadius: '6px', fontSize: '12px', marginBottom: '8px',
            background: result.kind === 'success' ? 'rgba(34,197,94,0.15)' : 'rgba(239,68,68,0.15)',
            color: result.kind === 'success' ? '#22c55e' : '#ef4444',
          }}
        >
          {result.message}
        </div>
      )}
      <div style={{ display: 'flex', gap: '8px' }}>
        <button
          type="button"
          data-action="send"
          disabled={sending}
          onClick={() => void send()}
          style={{ flex: 1, padding: '6px', borderRadius: '6px', border: 'none', background: 'var(--accent)', color: '#fff', cursor: sending ? 'default' : 'pointer' }}
        >
          {sending ? t('bugReportSending') : t('bugReportSend')}
        </button>
        <button type="button" data-action="cancel" onClick={onClose} style={{ padding: '6px 12px', borderRadius: '6px', border: '1px solid var(--border)', background: 'transparent', color: 'var(--text-secondary)', cursor: 'pointer' }}>
          {t('bugReportCancel')}
        </button>
      </div>
    </HeaderPanel>
  );
}
