#!/bin/bash
# Start-up exits and the development server, without a window:
# the context thread that cannot start, no display, the set-up hook failing
# (this one needs a display), and `--serve` answering like the web view.
VQ=$1
WORK=$(mktemp -d /tmp/vq-exit.XXXXXX)
SERVE_PID=
trap '[ -n "$SERVE_PID" ] && kill $SERVE_PID 2>/dev/null; rm -rf "$WORK"' EXIT
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache
mkdir -p "$HOME"
fail() { echo "FAIL: $*"; cat "$WORK/err" 2>/dev/null; exit 1; }

# expect STATUS TEXT command...: the exit status and a text on standard error.
expect() {
  local status=$1 text=$2
  shift 2
  timeout 60 "$@" >"$WORK/out" 2>"$WORK/err" </dev/null
  local rc=$?
  [ "$rc" = "$status" ] || fail "status $rc, expected $status: $*"
  grep -qF -- "$text" "$WORK/err" || fail "no '$text' on standard error: $*"
}

expect 101 "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)" \
  env VELQUOR_TEST_FAIL_CONTEXT_THREAD=1 DISPLAY= WAYLAND_DISPLAY= "$VQ"
expect 101 "no display could be opened" env -u DISPLAY -u WAYLAND_DISPLAY "$VQ"
if [ -n "${DISPLAY:-}" ]; then
  touch "$WORK/file"
  expect 101 "Failed to setup app: error encountered during setup hook: Not a directory (os error 20)" \
    env XDG_DATA_HOME="$WORK/file" "$VQ"
fi
expect 2 "usage" "$VQ" --serve

# --serve: loopback only, same resolver and headers as the web view.
"$VQ" --serve 0 >"$WORK/serve" 2>"$WORK/err" &
SERVE_PID=$!
for _ in $(seq 100); do grep -q "^serving on http://127.0.0.1:" "$WORK/serve" && break; sleep 0.1; done
URL=$(grep -o 'http://127.0.0.1:[0-9]*/' "$WORK/serve") || fail "no serving line"
command -v curl >/dev/null || { echo "PASS (curl missing: serving not checked)"; exit 0; }
curl -s -D "$WORK/h1" -o "$WORK/b1" "$URL" || fail "GET /"
curl -s -D "$WORK/h2" -o "$WORK/b2" "${URL}index.html" || fail "GET /index.html"
cmp -s "$WORK/b1" "$WORK/b2" || fail "/ and /index.html differ"
grep -qi "^content-type: text/html" "$WORK/h1" || fail "document type"
grep -qi "^content-security-policy: .*script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval' 'sha256-" "$WORK/h1" ||
  fail "document policy"
curl -s -D "$WORK/h3" -o /dev/null "${URL}app-icon.png"
grep -qi "^content-type: image/png" "$WORK/h3" || fail "image type"
grep -qi "^content-security-policy" "$WORK/h3" && fail "policy on an image"
[ "$(curl -s -o /dev/null -w '%{http_code}' -X POST "$URL")" = 405 ] || fail "POST accepted"

# A flood of idle connections gets no thread each; once it is gone the
# server answers again.
PORT=${URL#http://127.0.0.1:}
PORT=${PORT%/}
THREADS=$(python3 - "$PORT" "$SERVE_PID" <<'PY'
import socket, sys, time
port, pid = int(sys.argv[1]), sys.argv[2]
held = []
for _ in range(1500):
    try:
        held.append(socket.create_connection(("127.0.0.1", port), timeout=2))
    except OSError:
        break
time.sleep(1)
with open("/proc/%s/status" % pid) as f:
    print(next(l.split()[1] for l in f if l.startswith("Threads:")))
for s in held:
    s.close()
PY
)
[ -n "$THREADS" ] && [ "$THREADS" -le 40 ] || fail "$THREADS threads for 1500 idle connections"
curl -s -m 20 -o /dev/null "${URL}index.html" || fail "no answer after the flood"
echo "PASS"
