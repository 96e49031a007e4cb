// The floating window in which the cycle for a picked contour is set, with
// the pass estimate, corner checks, warnings, a live preview and presets.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { useDragPosition } from '../base/useDragPosition';
import {
  camGeneratorParams, cornerCheck, defaultStock, estimatePasses, generateTurningCycle, channelTransform, compCode,
  type CamParams, type ContourChain, type MachineConfig,
} from '../core';
import { markNumberInput } from '../base/number-field';
import { useLang } from '../i18n';
import {
  applyPreset, autoStockZ, autoTipCode, deletePreset, readPresets, savePreset, startParams, toggleFeedUnit,
  writeLastParams, LAST_PARAM_KEYS, type CamPreset,
} from './params';

export interface CamRoughingDialogProps {
  chain: ContourChain;
  channel: 1 | 2;
  machineConfig: MachineConfig | null;
  onConfirm(gcode: string, params: CamParams): void;
  onCancel(): void;
  onRequestPick(): void;
  pickedPoint: { z: number; x: number } | null;
  onRequestStockPick(): void;
  stockChain?: ContourChain;
  initialParams: Partial<CamParams> | null;
  onReselect(): void;
  /** Hidden while a contour is picked on the canvas; keeps its values. */
  hidden?: boolean;
}

const TIP_GRID = [2, 6, 1, 7, 0, 5, 3, 8, 4];
const TIP_ARROWS: Record<number, string> = { 1: '↗', 2: '↖', 3: '↙', 4: '↘', 5: '→', 6: '↑', 7: '←', 8: '↓' };
const TIP_TEXTS: Record<number, string> = {
  1: 'X+Z+ — upper-right (left-hand boring tool)',
  2: 'X+Z− — upper-left (boring, facing right)',
  3: 'X−Z− — lower-left (standard OD right-hand tool)',
  4: 'X−Z+ — lower-right (left-hand OD tool)',
  5: 'Z+ edge — tool edge faces right',
  6: 'X+ edge — tool edge faces up',
  7: 'Z− edge — tool edge faces left',
  8: 'X− edge — tool edge faces down',
};
const round4 = (v: number) => String(Math.round(v * 10000) / 10000);

export function CamRoughingDialog(props: CamRoughingDialogProps) {
  const { t } = useLang();
  const tx = t;
  const stockChain = props.stockChain ?? [];
  const [p, setP] = useState<CamParams>(() => startParams(props.chain, props.initialParams));
  const [restStock, setRestStock] = useState(stockChain.length > 0);
  const [picking, setPicking] = useState(false);
  const [presets, setPresets] = useState<CamPreset[]>(() => readPresets());
  const [selected, setSelected] = useState('');
  const [newName, setNewName] = useState('');
  const [overwrite, setOverwrite] = useState(false);
  // The bar captures the pointer, so a pen or a finger moves the dialog too.
  const { pos, titleProps } = useDragPosition({ x: 60, y: 60 }, { pointerCapture: true });

  useEffect(() => {
    if (stockChain.length > 0) setRestStock(true);
  }, [stockChain]);
  useEffect(() => {
    if (!props.pickedPoint) return;
    const pt = props.pickedPoint;
    setP((cur) => ({ ...cur, stockXDia: round4(2 * pt.x), stockZ: round4(pt.z) }));
    setPicking(false);
  }, [props.pickedPoint]);

  const update = (patch: Partial<CamParams>) => {
    setP((cur) => {
      let next = { ...cur, ...patch };
      if (patch.feedrate !== undefined && next.finalFeedSame) next.finalFeedrate = next.feedrate;
      if (patch.contourSide !== undefined && patch.contourSide !== cur.contourSide) {
        next.tipCode = autoTipCode(next.contourSide, next.reverseDir);
        next.stockXDia = defaultStock(props.chain, next.contourSide).xDia;
      }
      if (patch.reverseDir !== undefined && patch.reverseDir !== cur.reverseDir)
        next.tipCode = autoTipCode(next.contourSide, next.reverseDir);
      if ((patch.reverseDir !== undefined && patch.reverseDir !== cur.reverseDir) ||
          (patch.direction !== undefined && patch.direction !== cur.direction))
        next.stockZ = autoStockZ(props.chain, next.contourSide, next.reverseDir);
      if (LAST_PARAM_KEYS.some((k) => k in patch)) writeLastParams(next);
      return next;
    });
  };
  const numberField = (key: keyof CamParams) => (e: Event) => {
    markNumberInput(e);
    update({ [key]: (e.currentTarget as HTMLInputElement).value.replace(/,/g, '.') } as Partial<CamParams>);
  };

  const transform = props.machineConfig ? channelTransform(props.machineConfig, props.channel) : { xSign: 1, zSign: 1 };
  const restChain = restStock && stockChain.length > 0 ? stockChain : null;
  const gen = useMemo(
    () => camGeneratorParams(p, props.channel, props.machineConfig, restChain),
    [p, props.channel, props.machineConfig, restChain],
  );
  const result = useMemo(() => generateTurningCycle(props.chain, gen), [props.chain, gen]);
  const estimate = useMemo(() => estimatePasses(props.chain, gen), [props.chain, gen]);
  const nose = Number(gen.toolNoseRadius) || 0;
  // A fillet under the nose gouges in every mode, finishing only included.
  const corners = useMemo(
    () => (props.chain.length > 0 ? cornerCheck(props.chain, nose, p.contourSide) : { errors: [], warnings: [] }),
    [props.chain, nose, p.contourSide],
  );
  const preview = result.gcode;
  const canInsert = preview !== '' && props.chain.length > 0 && corners.errors.length === 0;
  const finalOnly = p.camMode === 'finalOnly';

  const doSave = (confirmed: boolean) => {
    const name = newName.trim();
    if (!name) return;
    if (!confirmed && presets.some((x) => x.name === name)) {
      setOverwrite(true);
      return;
    }
    savePreset(name, p);
    setPresets(readPresets());
    setSelected(name);
    setNewName('');
    setOverwrite(false);
  };
  const doLoad = () => {
    const preset = presets.find((x) => x.name === selected);
    if (!preset) return;
    setP((cur) => {
      const next = applyPreset(cur, preset);
      if (next.contourSide !== cur.contourSide) next.stockXDia = defaultStock(props.chain, next.contourSide).xDia;
      if (next.reverseDir !== cur.reverseDir || next.direction !== cur.direction)
        next.stockZ = autoStockZ(props.chain, next.contourSide, next.reverseDir);
      writeLastParams(next);
      return next;
    });
  };

  const btn = (active: boolean) => ({
    padding: '3px 8px', border: '1px solid var(--border, #555)', borderRadius: '4px', cursor: 'pointer',
    background: active ? '#2563eb' : 'transparent', color: active ? '#fff' : 'inherit', fontSize: '12px',
  });
  const row = { display: 'flex', gap: '6px', alignItems: 'center', flexWrap: 'wrap' as const, margin: '4px 0' };
  const field = (label: string, key: keyof CamParams, placeholder?: string, sub?: string) => (
    <label style={{ display: 'flex', flexDirection: 'column', fontSize: '11px', minWidth: '90px' }}>
      <span>{label}{sub ? <span style={{ opacity: 0.6 }}> {sub}</span> : null}</span>
      <input type="text" inputMode="decimal" data-field={key} value={String(p[key])} placeholder={placeholder}
        onInput={numberField(key)} style={{ width: '90px' }} />
    </label>
  );
  const feedToggle = (
    <button type="button" title={tx('camFeedUnitToggleTitle')} style={btn(false)} onClick={() => setP((cur) => {
      const next = toggleFeedUnit(cur);
      writeLastParams(next);
      return next;
    })}>{p.feedUnit}</button>
  );
  // Facing travels towards the axis outside and away from it in a bore.
  const rc = p.direction === 'Z' ? [0, p.reverseDir ? 1 : -1] : [p.contourSide === 'ID' ? 1 : -1, 0];
  const derived = p.compMode === 'G41G42' ? compCode(rc[0], rc[1], p.tipCode) : null;
  const cutName = p.direction === 'Z' ? (p.reverseDir ? '+Z cut' : '−Z cut') : p.reverseDir ? '+X cut' : '−X cut';
  const letters = (c: ContourChain) => c.map((e) => (e.type === 'ARC' ? 'A' : 'L')).join('—');
  const count = (n: number) => n + ' ' + tx(n === 1 ? 'camContourEntity' : 'camContourEntities');

  return (
    <div class="vq-cam-dialog" role="dialog" aria-label={tx('camRoughingTitle')}
      style={{ position: 'fixed', left: pos.x + 'px', top: pos.y + 'px', width: '600px', maxHeight: '94vh',
        overflowY: 'auto', background: 'var(--panel, #1f2937)', color: 'var(--text, #e5e7eb)', zIndex: 60,
        border: '1px solid var(--border, #555)', borderRadius: '6px', display: props.hidden ? 'none' : 'block',
        fontSize: '12px' }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: '8px', padding: '6px 10px', cursor: 'move',
        borderBottom: '1px solid var(--border, #555)' }}
        {...titleProps}>
        <strong style={{ flex: 1 }}>{tx('camRoughingTitle')}</strong>
        <span style={{ background: props.channel === 1 ? '#2563eb' : '#16a34a', color: '#fff', padding: '0 6px',
          borderRadius: '3px' }}>{'CH' + props.channel}</span>
        <button type="button" onClick={props.onCancel} style={btn(false)}>✕</button>
      </div>
      <div style={{ padding: '8px 10px' }}>
        <div style={row}>
          {(['roughing', 'roughingAndFinal', 'finalOnly'] as const).map((m) => (
            <button type="button" key={m} data-mode={m} style={btn(p.camMode === m)} onClick={() => update({ camMode: m })}>
              {tx(m === 'roughing' ? 'camModeRoughingOnly' : m === 'roughingAndFinal' ? 'camModeRoughingFinal' : 'camModeFinalOnly')}
            </button>
          ))}
        </div>
        <div title={tx('camContourSideDesc')}>{tx('camContourSide')}</div>
        <div style={row}>
          {(['OD', 'ID'] as const).map((s) => (
            <button type="button" key={s} data-side={s} style={btn(p.contourSide === s)} onClick={() => update({ contourSide: s })}>
              {(p.contourSide === s ? '✓ ' : '') + tx(s === 'OD' ? 'camOdExterior' : 'camIdBore')}
              <span style={{ opacity: 0.7 }}> {tx(s === 'OD' ? 'camOdExteriorSub' : 'camIdBoreSub')}</span>
            </button>
          ))}
        </div>
        <div title={tx('camPassAxisDesc')}>{tx('camPassAxis')}</div>
        <div style={row}>
          <button type="button" style={btn(p.direction === 'Z')} onClick={() => update({ direction: 'Z' })}>{tx('camZLongitudinal')}</button>
          <button type="button" style={btn(p.direction === 'X')} onClick={() => update({ direction: 'X' })}>{tx('camXFacing')}</button>
        </div>
        <div title={tx('camCutDirectionDesc')}>{tx('camCutDirection')}</div>
        <div style={row}>
          <button type="button" style={btn(!p.reverseDir)} onClick={() => update({ reverseDir: false })}>
            {tx(p.direction === 'Z' ? 'camFaceToChuck' : 'camFacingClearFace')}</button>
          <button type="button" style={btn(p.reverseDir)} onClick={() => update({ reverseDir: true })}>
            {tx(p.direction === 'Z' ? 'camChuckToFace' : 'camFacingClearChuck')}</button>
        </div>
        <div style={{ ...row, cursor: 'pointer' }} title={tx('camReselectTitle')} onClick={props.onReselect} data-reselect>
          <span>{tx('camContourLabel')}</span>
          <span>{count(props.chain.length)}</span>
          <span>{letters(props.chain)}</span>
          <span style={{ opacity: 0.7 }}>{tx('camReselect')}</span>
        </div>
        {!finalOnly && (
          <div>
            <div style={row}>
              <span>{tx('camStartPoint')}</span>
              <button type="button" title={tx('camRestStockTitle')} style={btn(restStock)} onClick={() => setRestStock(!restStock)}>
                {(restStock ? '✓ ' : '○ ') + tx('camRestStockToggle')}</button>
            </div>
            {restStock ? (
              <div style={row}>
                <span>{tx('camInputStockContour')}</span>
                <span style={{ opacity: 0.7 }}>{tx('camStockContourHint')}</span>
                {stockChain.length === 0 ? (
                  <>
                    <button type="button" style={btn(false)} onClick={props.onRequestStockPick}>{tx('camStockPickButton')}</button>
                    <span style={{ opacity: 0.7 }}>{tx('camStockPickHint')}</span>
                  </>
                ) : (
                  <>
                    <span>{count(stockChain.length)} {tx('camSelectedSuffix')} {letters(stockChain)}</span>
                    <button type="button" style={btn(false)} onClick={props.onRequestStockPick}>{tx('camStockReselect')}</button>
                  </>
                )}
              </div>
            ) : (
              <div style={row}>
                {field(tx('camXDiameter'), 'stockXDia')}
                {field(tx('camZPosition'), 'stockZ')}
                <button type="button" style={btn(picking)} onClick={() => {
                  setPicking(true);
                  props.onRequestPick();
                }}>{tx(picking ? 'camPickPicking' : 'camPickReady')}</button>
              </div>
            )}
            <div title={tx('camClearancesDesc')}>{tx('camClearances')}</div>
            <div style={row}>
              {field(tx('camZClearance'), 'zClearance', '2', tx('camZClearanceSub'))}
              {field(tx('camXClearance'), 'xClearance', '1', tx('camXClearanceSub'))}
              <label><input type="checkbox" checked={p.angledEntry} onChange={(e) => update({ angledEntry: (e.currentTarget as HTMLInputElement).checked })} /> {tx('camAngledEntry')}</label>
              {p.angledEntry && field(tx('camEntryAngle'), 'entryAngle', '45', tx('camEntryAngleSub'))}
              {p.angledEntry && field(tx('camEntryFeedrate'), 'entryFeedrate', p.feedrate, tx('camEntryFeedrateSub'))}
            </div>
          </div>
        )}
        <div>{tx('camCuttingParameters')}</div>
        {!finalOnly ? (
          <>
            <div style={row}>
              {field(tx('camDepthOfCut'), 'doc')}
              <button type="button" title="Constant depth: last pass takes the remainder" style={btn(p.docStrategy === 'constant')} onClick={() => update({ docStrategy: 'constant' })}>Constant</button>
              <button type="button" title="Even division: all passes equal, no thin leftover" style={btn(p.docStrategy === 'even')} onClick={() => update({ docStrategy: 'even' })}>Even ÷</button>
              {field(tx('camToolNoseRadius'), 'noseRadius')}
              {field(tx('camFRoughing'), 'feedrate')}
              {feedToggle}
              <span style={{ opacity: 0.7 }}>{p.feedUnit === 'mm/rev' ? 'G95 (feed/rev)' : 'G94 (feed/min)'}</span>
            </div>
            <div style={{ opacity: 0.7 }}>{tx('camStockAllowanceDesc')}</div>
            <div style={row}>
              {field(tx('camXAllowance'), 'xAllow', '0', tx('camXAllowanceSub'))}
              {field(tx('camZAllowance'), 'zAllow', '0', tx('camZAllowanceSub'))}
              {field(tx('camURetract'), 'uRetract', '1', tx('camURetractSub'))}
              {field(tx('camWRetract'), 'wRetract', '1', tx('camWRetractSub'))}
            </div>
            <div style={row}>
              <span>{tx('camGrooving')}</span>
              {([['camGroovingNone', false, false], ['camGroovingRadial', true, false], ['camGroovingAxial', false, true], ['camGroovingBoth', true, true]] as const).map(([k, r, a]) => (
                <button type="button" key={k} style={btn(p.allowRadialGrooving === r && p.allowAxialGrooving === a)}
                  onClick={() => update({ allowRadialGrooving: r, allowAxialGrooving: a })}>{tx(k)}</button>
              ))}
            </div>
          </>
        ) : (
          <div style={row}>
            {field(tx('camToolNoseRadius'), 'noseRadius')}
            <label style={{ display: 'flex', flexDirection: 'column', fontSize: '11px' }}>
              <span>{tx('camFFinalPass')}</span>
              <input type="text" inputMode="decimal" value={p.finalFeedSame ? p.feedrate : p.finalFeedrate}
                onInput={(e) => update({ finalFeedSame: false, finalFeedrate: (e.currentTarget as HTMLInputElement).value.replace(/,/g, '.') })}
                style={{ width: '90px' }} />
            </label>
            {feedToggle}
          </div>
        )}
        {p.camMode !== 'roughing' && (
          <div style={{ border: '1px solid var(--border, #555)', padding: '4px 6px', margin: '4px 0' }}>
            <div>{tx('camIncludeFinalPass')}</div>
            <div style={row}>
              {field(tx('camXOffsetFinal'), 'finalPassXOffset', '0', tx('camXAllowanceSub'))}
              {field(tx('camZOffsetFinal'), 'finalPassZOffset', '0', tx('camZAllowanceSub'))}
              {!finalOnly && (
                <>
                  <label style={{ display: 'flex', flexDirection: 'column', fontSize: '11px', opacity: p.finalFeedSame ? 0.5 : 1 }}>
                    <span>{tx('camFFinalPass')}</span>
                    <input type="text" inputMode="decimal" disabled={p.finalFeedSame}
                      value={p.finalFeedSame ? p.feedrate : p.finalFeedrate}
                      onInput={(e) => update({ finalFeedrate: (e.currentTarget as HTMLInputElement).value.replace(/,/g, '.') })}
                      style={{ width: '90px' }} />
                  </label>
                  <button type="button" style={btn(p.finalFeedSame)} onClick={() => update(p.finalFeedSame ? { finalFeedSame: false } : { finalFeedSame: true, finalFeedrate: p.feedrate })}>
                    {tx(p.finalFeedSame ? 'camSameAsRoughing' : 'camCustomFeed')}</button>
                </>
              )}
            </div>
            {p.camMode === 'roughingAndFinal' && (
              <div style={row}>
                <span>{tx('camFinishDir')}</span>
                <button type="button" style={btn(!p.finishPassReverse)} onClick={() => update({ finishPassReverse: false })}>{tx('camFinishDirSame')}</button>
                <button type="button" style={btn(p.finishPassReverse)} onClick={() => update({ finishPassReverse: true })}>{tx('camFinishDirReverse')}</button>
              </div>
            )}
          </div>
        )}
        <div>{tx('camCompensationMode')}</div>
        <div style={row}>
          <button type="button" style={btn(p.compMode === 'G40')} onClick={() => update({ compMode: 'G40' })}>{tx('camG40Mode')}</button>
          <button type="button" style={btn(p.compMode === 'G41G42')} onClick={() => update({ compMode: 'G41G42' })}>{tx('camG41G42Mode')}</button>
        </div>
        {p.compMode === 'G41G42' && (
          <div>
            <div style={row}>
              <span>{tx('camAppliesTo')}</span>
              <button type="button" style={btn(p.compScope === 'finishing')} onClick={() => update({ compScope: 'finishing' })}>{(p.compScope === 'finishing' ? '● ' : '○ ') + tx('camFinishingPassOnly')}</button>
              <button type="button" style={btn(p.compScope === 'all')} onClick={() => update({ compScope: 'all' })}>{(p.compScope === 'all' ? '● ' : '○ ') + tx('camPlusRoughingPasses')}</button>
            </div>
            {derived ? (
              <div>{'→ ' + derived} <span style={{ opacity: 0.7 }}>{'derived from P' + p.tipCode + ' + ' + cutName}</span></div>
            ) : (
              <div>{'⚠ P-code ' + p.tipCode + ' not confirmed for G41/G42 — will fall back to G40 for finishing pass'}</div>
            )}
            <div style={{ opacity: 0.7 }}>No D-word needed on Fanuc turning — nose radius R and direction P are read from the active T offset register. ⚠ Geometry-derived, not machine-verified (except P3 + OD + −Z → G42).</div>
          </div>
        )}
        <div>{tx('camTipCode')}</div>
        <div style={{ display: 'flex', gap: '12px' }}>
          <div style={{ display: 'grid', gridTemplateColumns: '24px repeat(3, 32px)', gap: '2px', textAlign: 'center' }}>
            <span /><span>Z−</span><span /><span>Z+</span>
            {[0, 1, 2].map((r) => (
              <>
                <span>{r === 0 ? 'X+' : r === 2 ? 'X−' : ''}</span>
                {TIP_GRID.slice(r * 3, r * 3 + 3).map((code) =>
                  code === 0 ? <span>○</span> : (
                    <button type="button" data-tip={code} title={'Code ' + code + ': ' + TIP_TEXTS[code]}
                      style={btn(p.tipCode === code)} onClick={() => update({ tipCode: code })}>
                      {TIP_ARROWS[code]}{code}</button>
                  ))}
              </>
            ))}
          </div>
          <div>
            <div>{'Code ' + p.tipCode}</div>
            <div>{TIP_TEXTS[p.tipCode]}</div>
            <div>{'xSign=' + (transform.xSign < 0 ? '−1' : '+1') + ' zSign=' + (transform.zSign < 0 ? '−1' : '+1')}</div>
            <div style={row}>
              <span>{tx('camPrecision')}</span>
              <button type="button" style={btn(p.decimals === 3)} onClick={() => update({ decimals: 3 })}>3 dp</button>
              <button type="button" style={btn(p.decimals === 2)} onClick={() => update({ decimals: 2 })}>2 dp</button>
            </div>
          </div>
        </div>
        {props.chain.length > 0 && (
          <div data-estimate>{tx('camEstimated') + ' ~' + estimate + ' ' + tx('camRoughingPassesOnly') + ' + ' + tx('camFFinalPass')}</div>
        )}
        {corners.errors.length > 0 && (
          <div style={{ border: '1px solid #dc2626', color: '#fca5a5', padding: '4px 6px', margin: '4px 0' }} data-corner-errors>
            <div>{'🚫 Unreachable corner' + (corners.errors.length > 1 ? 's' : '') + ' — G-code blocked'}</div>
            {corners.errors.map((f) => (
              <div>
                <div>{'Entity ' + f.entityIndex + ': Corner radius ' + f.radius.toFixed(3) + ' mm is smaller than tool nose radius ' + f.noseRadius.toFixed(3) + ' mm. Compensated radius would be ' + f.compensated.toFixed(3) + ' mm — tool cannot reach this corner without gouging or leaving material.'}</div>
                <div>Use a smaller nose radius tool, or remove/enlarge this fillet in the DXF.</div>
              </div>
            ))}
          </div>
        )}
        {corners.warnings.length > 0 && (
          <div style={{ border: '1px solid #ea580c', color: '#fdba74', padding: '4px 6px', margin: '4px 0' }}>
            <div>{'⚠ Near-zero corner radius' + (corners.warnings.length > 1 ? 'es' : '') + ' — may be unreliable'}</div>
            {corners.warnings.map((f) => (
              <div>{'Entity ' + f.entityIndex + ': Compensated radius ' + f.compensated.toFixed(3) + ' mm (corner ' + f.radius.toFixed(3) + ' mm − nose ' + f.noseRadius.toFixed(3) + ' mm) — verify on machine.'}</div>
            ))}
          </div>
        )}
        {result.warnings.map((w) => <div data-cam-warning>{'⚠ ' + w}</div>)}
        <div>{tx('camPresets')}</div>
        <div style={row}>
          <select value={selected} onChange={(e) => setSelected((e.currentTarget as HTMLSelectElement).value)}>
            <option value="">{tx('camPresetSelectOption')}</option>
            {presets.map((x) => <option value={x.name}>{x.name}</option>)}
          </select>
          <button type="button" style={btn(false)} disabled={!selected} onClick={doLoad}>{tx('load')}</button>
          <button type="button" style={btn(false)} disabled={!selected} title={tx('camPresetDeleteTitle')} onClick={() => {
            deletePreset(selected);
            setPresets(readPresets());
            setSelected('');
          }}>🗑</button>
          <input type="text" value={newName} placeholder={tx('camPresetNamePlaceholder')}
            onInput={(e) => {
              setNewName((e.currentTarget as HTMLInputElement).value);
              setOverwrite(false);
            }}
            onKeyDown={(e) => e.key === 'Enter' && doSave(false)} />
          <button type="button" style={btn(false)} onClick={() => doSave(false)}>{tx('save')}</button>
        </div>
        {overwrite && (
          <div style={row} data-overwrite>
            <span>{tx('camPresetOverwriteConfirm').split('{name}')[0]}<b>{newName.trim()}</b>{tx('camPresetOverwriteConfirm').split('{name}')[1] ?? ''}</span>
            <button type="button" style={btn(true)} onClick={() => doSave(true)}>{tx('camPresetOverwriteYes')}</button>
            <button type="button" style={btn(false)} onClick={() => setOverwrite(false)}>{tx('cancel')}</button>
          </div>
        )}
        {preview !== '' && (
          <div>
            <div>{tx('camPreview')}</div>
            <pre data-cam-preview style={{ maxHeight: '176px', overflowY: 'auto', margin: 0, fontSize: '11px' }}>
              {preview.split('\n').map((l) => (
                <div style={{ color: l.includes(';;COMP_ON') ? '#22d3ee' : l.includes(';;COMP_OFF') ? '#fb923c' : undefined }}>{l || ' '}</div>
              ))}
            </pre>
          </div>
        )}
      </div>
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: '8px', padding: '6px 10px', borderTop: '1px solid var(--border, #555)' }}>
        <button type="button" style={btn(false)} onClick={props.onCancel}>{tx('cancel')}</button>
        <button type="button" data-cam-insert style={btn(canInsert)} disabled={!canInsert}
          title={corners.errors.length > 0 ? 'Fix ' + corners.errors.length + ' unreachable corner(s) before inserting' : undefined}
          onClick={() => canInsert && props.onConfirm(preview, p)}>{tx('camInsertGcode')}</button>
      </div>
    </div>
  );
}
