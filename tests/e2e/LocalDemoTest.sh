#!/usr/bin/env bash
# scripts/local-demo started again and again on one support folder: signed in at every start to the
# named demo workspace, on the folder's own port or, when that port is taken, on another one with
# the demo key bound to it; a key the person entered is never bound to a new address, and the
# application signs it out. An interrupt sent to the script ends it and all it started.
#
#   LocalDemoTest.sh <scripts/local-demo> <build folder>
set -euo pipefail
demo=$1
build=$2
fake="$build/tests/support/quorvane-fake-platform"

work=$(mktemp -d)
demo_group=""
blocker=""
cleanup() {
  [ -n "$demo_group" ] && kill -- "-$demo_group" 2>/dev/null
  [ -n "$blocker" ] && kill "$blocker" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share" \
  QVN_LOCAL_SUPPORT_DIR="$work/support" QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
log="$work/support/fake-platform.log"
key="$work/support/workspace-key.json"

fail() {
  echo "FAILED: $*" >&2
  [ -f "$log" ] && sed 's/^/  platform: /' "$log" >&2
  exit 1
}

# Waits up to 30 s for the condition given as a command.
wait_for() {
  for _ in $(seq 1 300); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

signed_in() { grep -qs ' with a key$' "$log"; }
key_gone() { [ ! -f "$key" ]; }

start_demo() {
  rm -f "$log"
  setsid "$demo" "$build" >"$work/demo.out" 2>&1 &
  demo_group=$!
  wait_for grep -qs 'listening on' "$log" || fail "start $1: the fake platform did not start"
}

stop_demo() {
  kill -- "-$demo_group" 2>/dev/null || true
  wait "$demo_group" 2>/dev/null || true
  demo_group=""
}

port_of_log() { sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n 1; }

# Two starts in a row: signed in both times, on one port.
start_demo 1
wait_for signed_in || fail "start 1 is not signed in"
first_port=$(port_of_log)
stop_demo
grep -q '"name": "Demo workspace"' "$key" || fail "the demo's sign-in names no workspace"
# A demo key kept from before without the workspace it signs in to is kept with it from now on.
printf '{"apiKey": "qvn_local_demo", "signedInAt": "2025-01-01T00:00:00Z", "router": {"platformUrl": "http://127.0.0.1:%s", "apiPrefix": "/api/v1"}}\n' \
  "$first_port" >"$key"
start_demo 2
wait_for signed_in || fail "start 2 is not signed in"
[ "$(port_of_log)" = "$first_port" ] || fail "start 2 moved from port $first_port to $(port_of_log)"
stop_demo
[ -f "$key" ] || fail "the demo key is gone after two starts"
grep -q '"name": "Demo workspace"' "$key" || fail "a demo key kept from before names no workspace"

# The folder's port is taken: another port, and the demo key follows it.
"$fake" --port "$first_port" >"$work/blocker.log" 2>&1 &
blocker=$!
wait_for grep -q 'listening on' "$work/blocker.log" || fail "the blocker did not take the port"
start_demo 3
[ "$(port_of_log)" != "$first_port" ] || fail "start 3 ran on a taken port"
wait_for signed_in || fail "start 3, on another port, is not signed in"
stop_demo
kill "$blocker" 2>/dev/null || true
wait "$blocker" 2>/dev/null || true
blocker=""

# A key the person entered for another address reaches no other router: signed out, key deleted.
printf '{"apiKey": "qvn_person", "signedInAt": "2025-01-01T00:00:00Z", "router": {"platformUrl": "http://127.0.0.1:9", "apiPrefix": "/api/v1"}}\n' >"$key"
start_demo 4
wait_for key_gone || fail "start 4 kept a key entered for another router"
sleep 1
! signed_in || fail "start 4 sent a key entered for another router"
stop_demo

# An interrupt sent to the demo's script alone, as `kill -INT` does, ends the script, the
# application and the fake platform.
# Started as from a terminal, where an interrupt reaches it: a script's background job is started
# ignoring interrupts, which no trap can undo.
demo_alive() { kill -0 -- "-$demo_group" 2>/dev/null; }
rm -f "$log"
setsid env --default-signal=INT "$demo" "$build" >"$work/demo.out" 2>&1 &
demo_group=$!
wait_for grep -qs 'listening on' "$log" || fail "start 5: the fake platform did not start"
wait_for signed_in || fail "start 5 is not signed in"
kill -INT "$demo_group"
if ! wait_for eval '! demo_alive'; then
  ps -o pid=,comm= -g "$demo_group" >&2 || true
  fail "an interrupt left the demo running"
fi
demo_group=""
echo "local demo: signed in at every start, a person's key stays with its router, and an interrupt ends it"
