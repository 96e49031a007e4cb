# The update tests' set-up: a test CA and server certificate, a minisign key
# pair, the signed probe program as the package, the HTTPS server on
# 127.0.0.1 with its manifest, the shell's updater settings pointing at it,
# and a copy of the shell that an install may replace ($VQ, hash $ORIGINAL).
# Sourced after common.bash; $3 = vq_update_probe. UPDATER_EXTRA adds members
# to the updater settings.
PROBE=$3
SERVER=$(dirname "$0")/../tools/update_server.py
for tool in openssl minisign; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
[ -x "$PROBE" ] || { echo "SKIP: no probe program"; exit 77; }

SRV_PID=
trap 'cleanup; [ -n "$SRV_PID" ] && kill "$SRV_PID" 2>/dev/null' EXIT

W=$WORK/www
mkdir -p "$W" "$WORK/bin"
EC="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $EC -keyout "$WORK/ca.key" -out "$WORK/ca.pem" -days 2 -subj /CN=vq-test-ca \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign >/dev/null 2>&1 || fail "CA"
openssl req $EC -keyout "$WORK/srv.key" -out "$WORK/srv.csr" -subj /CN=127.0.0.1 >/dev/null 2>&1 || fail "CSR"
echo "subjectAltName=IP:127.0.0.1" >"$WORK/ext"
openssl x509 -req -in "$WORK/srv.csr" -CA "$WORK/ca.pem" -CAkey "$WORK/ca.key" -CAcreateserial -days 2 \
  -extfile "$WORK/ext" -out "$WORK/srv.pem" >/dev/null 2>&1 || fail "certificate"
minisign -G -f -W -p "$WORK/k.pub" -s "$WORK/k.key" >/dev/null 2>&1 || fail "key pair"
cp "$PROBE" "$W/pkg"
minisign -S -s "$WORK/k.key" -m "$W/pkg" -x "$W/pkg.sig" -t "velquor test release" >/dev/null 2>&1 || fail "sign"

python3 "$SERVER" "$WORK/srv.pem" "$WORK/srv.key" "$W" >"$WORK/port" 2>"$WORK/server-err" &
SRV_PID=$!
for _ in $(seq 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
PORT=$(head -1 "$WORK/port")
[ -n "$PORT" ] || fail "server did not start"
BASE="https://127.0.0.1:$PORT"
KEY=$(machine=$(uname -m); echo "linux-$machine")
SIG=$(base64 -w0 "$W/pkg.sig")
cat >"$W/latest.json" <<EOF
{"version": "9.0.0", "notes": "Probe release", "pub_date": "2026-10-01T08:00:00Z",
 "platforms": {"$KEY": {"url": "$BASE/pkg", "signature": "$SIG"}}}
EOF
# routes MODE [MEMBERS]: how /pkg is served (update_server.py), with more
# members of its route.
routes() {
  echo "{\"/releases/latest/download/latest.json\": {\"mode\": \"file\", \"file\": \"latest.json\"},
         \"/pkg\": {\"mode\": \"$1\", \"file\": \"pkg\", \"delay\": 0.4${2:+, $2}}}" >"$W/routes.json"
}
cat >"$WORK/updater.json" <<EOF
{"endpoints": ["$BASE/releases/latest/download/latest.json"], "pubkey": "$(base64 -w0 "$WORK/k.pub")",
 "caFile": "$WORK/ca.pem"${UPDATER_EXTRA:+, $UPDATER_EXTRA}}
EOF
export VELQUOR_TEST_UPDATER=$WORK/updater.json VQ_PROBE_OUT=$WORK/probe.out
cp "$VQ" "$WORK/bin/velquor"
chmod 0755 "$WORK/bin/velquor"
VQ=$WORK/bin/velquor
ORIGINAL=$(sha256sum <"$VQ")
