# Shared by the WebKitGTK benchmarks: a private home for the shell, the shell
# started with the page scripts in VELQUOR_TEST_EVAL*, and its eval replies.
# Source after `VQ=$1`.

# Only the test build reads the page scripts: the plain shell would never
# answer, and the benchmark would wait for it to the end.
case ${VQ##*/} in
  velquor-test) ;;
  *) echo "${0##*/}: needs the test build of the shell (build/native/shell/velquor-test), not $VQ" >&2; exit 2 ;;
esac

WORK=$(mktemp -d /tmp/vq-bench.XXXXXX)
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache VELQUOR_TEST_LOG=1
mkdir -p "$HOME"
VQ_PID=
trap '[ -n "$VQ_PID" ] && kill $VQ_PID 2>/dev/null; rm -rf "$WORK"' EXIT

start_shell() {
  # Emptied here, not only by the background job's redirection: a wait
  # right after this read the last shell's lines before the job had got
  # to it, and took its reply for the new shell's.
  : >"$WORK/out"
  : >"$WORK/err"
  "$VQ" >"$WORK/out" 2>"$WORK/err" &
  VQ_PID=$!
}

# wait_eval LABEL TRIES: the first eval reply of window LABEL (a reload's
# "reloading" does not count), polled every 0.1 s while the shell runs;
# empty when none came.
wait_eval() {
  local label=$1 tries=$2 r=
  for _ in $(seq "$tries"); do
    r=$(grep -E "^vq-test: eval(-error)? $label " "$WORK/out" | grep -v '"reloading"' | head -1 |
      sed -E "s/^vq-test: eval(-error)? $label //")
    [ -n "$r" ] && break
    kill -0 "$VQ_PID" 2>/dev/null || break
    sleep 0.1
  done
  printf '%s' "$r"
}

# shell_reply NAME SHELL TRIES: the reply (JSON) of SHELL started afresh,
# waited for as wait_eval does, the shell ended after it; NAME names the
# benchmark in the message when none came.
shell_reply() {
  VQ=$2
  start_shell
  local r
  r=$(wait_eval main "$3")
  kill "$VQ_PID" 2>/dev/null
  wait "$VQ_PID" 2>/dev/null
  VQ_PID=
  [ -n "$r" ] || { echo "$1: no result from $2" >&2; tail -20 "$WORK/out" "$WORK/err" >&2; return 1; }
  printf '%s' "$r"
}
