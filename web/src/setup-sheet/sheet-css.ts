// The setup sheet window's own styles, shipped with its first paint.
export const SHEET_CSS = `
.ss-root{font-family:Arial,sans-serif;font-size:12px;color:var(--text-primary);background:var(--bg-primary);min-height:100vh;padding:0 0 16px}
.ss-muted{color:var(--text-muted)}
.ss-waiting{display:flex;flex-direction:column;align-items:center;justify-content:center;gap:8px;min-height:60vh}
.ss-waiting-icon{font-size:40px}
.ss-waiting-title{font-size:15px;font-weight:600}
.ss-top{display:flex;align-items:center;justify-content:space-between;padding:8px 14px;background:var(--bg-toolbar);border-bottom:1px solid var(--border)}
.ss-top-title{font-size:14px;font-weight:700}
.ss-top-program{color:var(--text-secondary)}
.ss-actions{display:flex;gap:6px;position:relative}
.ss-actions button,.ss-add{background:var(--bg-card);color:var(--text-primary);border:1px solid var(--border-light);border-radius:3px;padding:4px 10px;cursor:pointer;font-size:12px}
.ss-actions button:hover,.ss-add:hover{background:var(--bg-hover)}
.ss-picker{position:absolute;top:100%;right:0;margin-top:4px;width:240px;max-height:400px;overflow-y:auto;background:var(--bg-card);border:1px solid var(--border-light);border-radius:4px;padding:8px 10px;z-index:20;box-shadow:0 4px 14px rgba(0,0,0,.35)}
.ss-picker-title{font-weight:700;margin-bottom:6px}
.ss-picker-group{margin-bottom:6px}
.ss-picker-group-label{font-size:10px;text-transform:uppercase;color:var(--text-muted);margin:4px 0 2px}
.ss-picker-item{display:flex;align-items:center;gap:6px;padding:1px 0;cursor:pointer}
.ss-header{display:grid;grid-template-columns:repeat(6,1fr);gap:8px;padding:10px 14px;border-bottom:1px solid var(--border)}
.ss-hf{display:flex;flex-direction:column;gap:2px;font-size:10px;text-transform:uppercase;color:var(--text-muted)}
.ss-hf input{font-size:12px;text-transform:none;background:var(--bg-secondary);color:var(--text-primary);border:1px solid var(--border);border-radius:3px;padding:3px 6px}
.ss-span2{grid-column:span 2}
.ss-channel{padding:10px 14px 0}
.ss-channel-title{font-weight:700;font-size:13px;margin-bottom:4px}
.ss-table-wrap{overflow-x:auto}
.ss-table{border-collapse:collapse;width:100%}
.ss-table th{font-size:10px;text-transform:uppercase;color:var(--text-secondary);background:var(--bg-secondary);border:1px solid var(--border);padding:3px 5px;text-align:left;white-space:nowrap}
.ss-table td{border:1px solid var(--border);padding:3px 5px;vertical-align:middle;white-space:nowrap}
.ss-table tbody tr:nth-child(even){background:rgba(127,127,160,.07)}
.ss-centred{text-align:center}
.ss-code{font-family:monospace;font-weight:700}
.ss-unit{font-size:9px;color:var(--text-muted)}
.ss-warn{color:var(--yellow)}
.ss-cool{color:#00CFFF}
.ss-dash{color:var(--text-muted)}
.ss-ov-wrap{display:inline-flex;align-items:center;gap:3px;max-width:100%}
.ss-ov{cursor:text;display:inline-block;max-width:220px;overflow:hidden;text-overflow:ellipsis;white-space:nowrap;min-width:20px}
.ss-reset,.ss-x{background:none;border:none;color:var(--text-muted);cursor:pointer;padding:0 2px;font-size:13px}
.ss-reset:hover,.ss-x:hover{color:var(--text-primary)}
.ss-inline,.ss-text,.ss-num{width:100%;min-width:40px;background:var(--bg-secondary);color:var(--text-primary);border:1px solid var(--border);border-radius:2px;padding:1px 4px;font-size:12px}
.ss-num{width:70px}
.ss-life{display:inline-flex;gap:3px}
.ss-life select{background:var(--bg-secondary);color:var(--text-primary);border:1px solid var(--border)}
.ss-add{margin:6px 0 0}
.ss-no-tools{padding:16px 14px;display:flex;flex-direction:column;align-items:flex-start;gap:6px}
.ss-h3{font-size:11px;text-transform:uppercase;letter-spacing:.05em;color:var(--text-secondary);margin:14px 14px 4px}
.ss-times{display:flex;gap:10px;padding:0 14px}
.ss-ti{display:flex;flex-direction:column;align-items:center;border:1px solid var(--border-light);border-radius:3px;padding:4px 12px}
.ss-ti span{font-size:10px;color:var(--text-muted)}
.ss-ti strong{font-family:monospace;font-size:14px}
.ss-ti-total{border-color:#3b82f6}
.ss-ti-total strong{color:#60a5fa}
.ss-drawing-head{display:flex;align-items:center;gap:12px}
.ss-drawing-head .ss-h3{margin-right:0}
.ss-svg{max-width:1024px;padding:0 14px}
.ss-svg img{width:100%;height:auto;display:block}
.ss-caption{font-size:10px;padding:3px 14px}
.ss-bottom{display:flex;gap:16px;padding:12px 14px 0;border-top:1px solid var(--border);margin-top:12px}
`;
