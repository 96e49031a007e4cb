// Styles of the playback read-outs that inline styles cannot give: the pulse
// of a waiting channel and the dimmed disabled buttons. A style element of
// their own, as the documents' build takes no style sheets from modules.
const CSS = `@keyframes vq-pulse { 0%, 100% { opacity: 1; } 50% { opacity: 0.45; } }
.vq-pulse { animation: vq-pulse 1.2s ease-in-out infinite; }
.vq-transport button:disabled, .vq-step-panel button:disabled { opacity: 0.35; cursor: default; }`;

export const PlaybackStyle = () => <style>{CSS}</style>;
