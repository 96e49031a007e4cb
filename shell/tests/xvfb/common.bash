# Shared steps of the window tests: skip without a display, run the shell in
# an isolated home with its test log, wait for log lines, clean up.
# Usage from a test: . common.bash; needs $1 = velquor, $2 = vq_xhelper.

VQ=$1
XHELPER=$2
if [ -z "${DISPLAY:-}" ]; then
  echo "SKIP: no display (run under xvfb-run -a)"
  exit 77
fi
for tool in xdotool xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done

WORK=$(mktemp -d /tmp/vq-xvfb.XXXXXX)
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache
mkdir -p "$HOME"
export VELQUOR_TEST_LOG=1
# The documents' automatic update check must never leave the machine in a
# test: it goes to a closed loopback port (a test of its own sets another).
printf '{"endpoints":["https://127.0.0.1:9/latest.json"],"pubkey":"none"}' >"$WORK/no-updates.json"
export VELQUOR_TEST_UPDATER=$WORK/no-updates.json
VQ_PID=
HELPER_PID=

cleanup() {
  [ -n "$HELPER_PID" ] && kill "$HELPER_PID" 2>/dev/null
  [ -n "$VQ_PID" ] && kill "$VQ_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- shell output"; cat "$WORK/out" 2>/dev/null | tail -40
  echo "--- shell errors"; cat "$WORK/err" 2>/dev/null | tail -20
  exit 1
}

start_shell() {
  # Emptied here, not only by the background job's redirection: a wait
  # right after this read the last shell's lines before the job had got
  # to it, and took its reply for the new shell's.
  : >"$WORK/out"
  : >"$WORK/err"
  "$VQ" >"$WORK/out" 2>"$WORK/err" &
  VQ_PID=$!
}

# wait_for PATTERN SECONDS: a line of the shell's output matching PATTERN.
wait_for() {
  local i=0 limit=$(( $2 * 10 ))
  while [ $i -lt $limit ]; do
    grep -q -- "$1" "$WORK/out" 2>/dev/null && return 0
    kill -0 "$VQ_PID" 2>/dev/null || { grep -q -- "$1" "$WORK/out" && return 0; fail "shell ended while waiting for: $1"; }
    sleep 0.1
    i=$((i + 1))
  done
  fail "timed out waiting for: $1"
}

# The JSON logged by an eval seam for a window label.
eval_result() {
  grep "^vq-test: eval $1 " "$WORK/out" | head -1 | sed "s/^vq-test: eval $1 //"
}

# wait_exit SECONDS: the shell's exit status (fails on time-out).
wait_exit() {
  local i=0 limit=$(( $1 * 10 ))
  while kill -0 "$VQ_PID" 2>/dev/null; do
    [ $i -ge $limit ] && fail "shell still running after $1 s"
    sleep 0.1
    i=$((i + 1))
  done
  wait "$VQ_PID"
  local rc=$?
  VQ_PID=
  return $rc
}

window_id() {
  local i=0 id
  while [ $i -lt 100 ]; do
    id=$(xdotool search --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

# check_json JSON PYTHON-EXPRESSION-ON-r
check_json() {
  python3 -c "import json,sys; r=json.loads(sys.argv[1]); sys.exit(0 if ($2) else 1)" "$1" ||
    fail "expected $2 in $1"
}

# Starts a real XDND drag of FILE from the helper's source window: the pointer
# is pressed on the source; the caller moves it and releases it.
begin_drag() {
  "$XHELPER" drag 300 300 "$1" >"$WORK/helper" 2>&1 &
  HELPER_PID=$!
  for _ in $(seq 100); do grep -q ready "$WORK/helper" && break; sleep 0.1; done
  window_id '^vq-drag-source$' >/dev/null || fail "no drag source"
  sleep 0.5
  xdotool mousemove 340 320
  sleep 0.2
  xdotool mousedown 1
}
