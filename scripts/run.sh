#!/usr/bin/env bash
# The main job. Installs what is missing and builds, starts the loopback test
# server with the demo data, and runs Qirra against it in a temporary data
# root: sign in as demo01 / demo1234! (demo02 to demo06 have the same password).
# The test server stops and the temporary files go when Qirra ends.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QIRRA_BUILD_DIR:-$top/build}"

"$top/scripts/setup.sh"

scratch="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/certs" "$scratch/home"

# Qirra and the test server keep their files (settings, logs) in the temporary root.
export QIRRA_HOME="$scratch/home"
case "${LANG:-}" in
  *UTF-8* | *utf8*) ;;
  *) export LANG=C.UTF-8 ;;
esac
# Qt WebEngine refuses to start its sandbox as root.
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

"$build/tools/testserver/qirra-testserver" --data "$top/data/testserver/demo.json" \
  --cert-dir "$scratch/certs" >"$scratch/server.out" &
server_pid=$!

# "READY address=127.0.0.1:<port> imsp=127.0.0.1:<port> http=127.0.0.1:<port> ca=<file> relay=127.0.0.1:<port>"
ready=""
for _ in $(seq 100); do
  ready="$(grep -m1 '^READY ' "$scratch/server.out" || true)"
  [ -n "$ready" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "run: the test server did not start" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$ready" ]; then
  echo "run: the test server gave no READY line" >&2
  exit 1
fi
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$ready"; }
address="$(field address)"
http="$(field http)"
ca="$(field ca)"

cat >"$QIRRA_HOME/tessel.ini" <<EOF
[main]
vqs.address=127.0.0.1:${address##*:}:ssl
api.url=https://127.0.0.1:${http##*:}
file.url=https://127.0.0.1:${http##*:}/file/api
tls.cafile=$ca
relay.host=127.0.0.1
relay.port=$(field relay | sed 's/.*://')
EOF

echo "run: test server on $address (API $http); sign in as demo01 / demo1234!"
program="$build/bin/Qirra"
# A second person on the same machine: the same data root, another instance.
echo "run: for a second person, while this one runs: QIRRA_HOME=$QIRRA_HOME $program -MULTI (sign in as demo02)"
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a "$program" "$@"
else
  "$program" "$@"
fi
