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
watcher_pid=""
cleanup() {
  if [ -n "$watcher_pid" ]; then
    kill "$watcher_pid" 2>/dev/null || true
  fi
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/certs" "$scratch/home"

# Qirra's environment: its files (settings, logs) in the temporary root, a
# UTF-8 locale, and as root no sandbox, which Qt WebEngine refuses to start
# there. The second person's command carries the same.
qirra_env=("QIRRA_HOME=$scratch/home")
case "${LANG:-}" in
  *UTF-8* | *utf8*) qirra_env+=("LANG=$LANG") ;;
  *) qirra_env+=("LANG=C.UTF-8") ;;
esac
[ "$(id -u)" = 0 ] && qirra_env+=("QTWEBENGINE_DISABLE_SANDBOX=1")
export "${qirra_env[@]}"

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

program="$build/bin/Qirra"
# Without a display both run on a virtual one.
launch=("$program")
[ -z "${DISPLAY:-}" ] && launch=(xvfb-run -a "$program")
second=(env "${qirra_env[@]}" "${launch[@]}" -MULTI)

echo "run: test server on $address (API $http); sign in as demo01 / demo1234!"
# A second person on the same machine: the same data root, another instance.
echo "run: for a second person, while this one runs: $(printf '%q ' "${second[@]}")(sign in as demo02)"

# Qirra is up once it listens for second starts on its single-instance socket
# (where the program puts it); with -MULTI it has none and counts as up at once.
multi=""
for argument in "$@"; do
  case "${argument,,}" in
    -multi | /multi) multi=1 ;;
  esac
done
if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  sockets=("$XDG_RUNTIME_DIR/qirra/instance")
else
  sockets=("${TMPDIR:-/tmp}/qirra-$(id -u)/instance")
fi
sockets+=("$QIRRA_HOME/run/instance")
started="$scratch/started"
: >"$started"
(
  until [ -n "$multi" ]; do
    for socket in "${sockets[@]}"; do
      [ -S "$socket" ] && [ "$socket" -nt "$started" ] && break 2
    done
    sleep 0.1
  done
  echo "READY address=$address http=$http home=$QIRRA_HOME"
  : >"$scratch/up"
) &
watcher_pid=$!

status=0
"${launch[@]}" "$@" || status=$?
if [ ! -e "$scratch/up" ]; then
  echo "run: Qirra ended before it was up (exit $status); another instance of this user may be running: -MULTI starts one more" >&2
fi
exit "$status"
