#!/usr/bin/env bash
# One end-to-end run inside its own D-Bus session (started by e2e/run): Xvfb, an unlocked keyring, the
# notification recorder, an audio server with a null sink, the devserver and WebKitWebDriver, then the tests.
# Everything started here is stopped here, by process id.
set -euo pipefail
cd "$QH_E2E_ROOT"

run_dir=$(mktemp -d /tmp/qh-e2e.XXXXXX)
logs="$QH_E2E_ARTIFACTS/logs"
started_pids=()
started_names=()

note() { echo "e2e: $*"; }
fail() {
  echo "e2e: $*" >&2
  exit 1
}

stop_all() {
  local status=$?
  set +e
  # Launchers whose automation session did not end them (the app helper records their ids).
  for pid_file in "$run_dir"/apps/*/launcher.pid; do
    [ -f "$pid_file" ] || continue
    local pid
    pid=$(cat "$pid_file")
    if [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$QH_E2E_LAUNCHER" ]; then
      note "launcher $pid was still running; terminating it"
      kill "$pid" 2>/dev/null
    fi
  done
  local i
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    kill "${started_pids[i]}" 2>/dev/null
  done
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    local waited=0
    while kill -0 "${started_pids[i]}" 2>/dev/null && [ $waited -lt 50 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if kill -0 "${started_pids[i]}" 2>/dev/null; then
      note "${started_names[i]} (${started_pids[i]}) did not stop; killing it"
      kill -KILL "${started_pids[i]}" 2>/dev/null
    fi
  done
  cp "$run_dir"/*.log "$run_dir"/notifications.jsonl "$logs"/ 2>/dev/null
  if [ "${QH_E2E_KEEP:-0}" = 1 ]; then
    note "kept $run_dir"
  else
    rm -rf "$run_dir"
  fi
  exit $status
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

remember() { # remember NAME PID
  started_names+=("$1")
  started_pids+=("$2")
}

# wait_until SECONDS DESCRIPTION COMMAND...: polls COMMAND every 0.1 s.
wait_until() {
  local limit=$(($1 * 10)) what=$2 n=0
  shift 2
  until "$@" >/dev/null 2>&1; do
    n=$((n + 1))
    [ $n -lt $limit ] || fail "$what did not come up; see $logs"
    sleep 0.1
  done
}

# Fresh home and XDG folders for this run.
export HOME="$run_dir/home"
export XDG_CONFIG_HOME="$run_dir/home/.config"
export XDG_DATA_HOME="$run_dir/home/.local/share"
export XDG_CACHE_HOME="$run_dir/home/.cache"
export XDG_STATE_HOME="$run_dir/home/.local/state"
export XDG_RUNTIME_DIR="$run_dir/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR" \
  "$run_dir/apps" "$run_dir/tmp" "$run_dir/files"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY

# X server on a display it picks itself.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$run_dir/display" >"$run_dir/xvfb.log" 2>&1 &
remember Xvfb $!
wait_until 20 "Xvfb" test -s "$run_dir/display"
export DISPLAY=":$(tr -d '[:space:]' <"$run_dir/display")"

# Keyring: a login keyring unlocked with a password made for this run, secrets component only.
keyring_password=$(head -c 18 /dev/urandom | base64)
while IFS= read -r line; do
  case "$line" in *=*) export "${line?}" ;; esac
done < <(printf '%s' "$keyring_password" | env -u DISPLAY gnome-keyring-daemon --unlock --components=secrets 2>"$run_dir/keyring.log")
unset keyring_password
keyring_pid() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null | awk '{print $2}'
}
wait_until 20 "the keyring" keyring_pid
remember gnome-keyring-daemon "$(keyring_pid)"
printf 'probe' | secret-tool store --label="e2e probe" qh-e2e probe || fail "the keyring refuses to store a secret"
[ "$(secret-tool lookup qh-e2e probe)" = probe ] || fail "the keyring does not give back a stored secret"
secret-tool clear qh-e2e probe

# Desktop notifications: recorded as JSON lines. What the server announces a test may choose in
# QH_E2E_NOTIFY_CAPABILITIES (lib/notifications.mjs).
export QH_E2E_NOTIFICATIONS="$run_dir/notifications.jsonl"
export QH_E2E_NOTIFY_CAPABILITIES="$run_dir/notify-capabilities.json"
/usr/bin/python3 e2e/harness/notify_server.py --log "$QH_E2E_NOTIFICATIONS" --ready "$run_dir/notify.ready" \
  --capabilities "$QH_E2E_NOTIFY_CAPABILITIES" >"$run_dir/notifications.log" 2>&1 &
remember notify_server $!
wait_until 20 "the notification server" test -s "$run_dir/notify.ready"

# Sound: a PulseAudio server of this run with one null sink, so that the web view's media player plays into a real
# audio output (without one GStreamer falls back to a fake sink and a broken playback would go unnoticed). Its
# own socket keeps it apart from any other server; PULSE_SERVER points the launcher and the tests at it.
pulse_dir="$run_dir/pulse"
mkdir -p "$pulse_dir"
export PULSE_SERVER="unix:$pulse_dir/native"
export QH_E2E_AUDIO_SINK=qh_e2e_null
pulseaudio --daemonize=no --use-pid-file=no --exit-idle-time=-1 -n --log-target=stderr \
  --load="module-native-protocol-unix socket=$pulse_dir/native auth-anonymous=1" \
  --load="module-null-sink sink_name=$QH_E2E_AUDIO_SINK rate=44100 channels=2" \
  >"$run_dir/pulseaudio.log" 2>&1 &
remember pulseaudio $!
wait_until 20 "the audio server" pactl info

# The devserver on its fixed loopback port (the test build has it compiled in).
export QH_E2E_DEVSERVER="http://127.0.0.1:$QH_E2E_PORT"
export QH_E2E_FILES_DIR="$run_dir/files"
# The port is fixed, so a second run on the same machine waits for the first (up to QH_E2E_PORT_WAIT s).
port_deadline=$((SECONDS + ${QH_E2E_PORT_WAIT:-900}))
port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$QH_E2E_PORT") 2>/dev/null; }
while :; do
  if port_busy; then
    [ $SECONDS -lt $port_deadline ] || fail "port $QH_E2E_PORT stayed taken (another end-to-end run?); the test build needs it"
    [ -n "${told_busy:-}" ] || note "port $QH_E2E_PORT is taken (another end-to-end run?); waiting for it"
    told_busy=1
    sleep 2
    continue
  fi
  rm -f "$run_dir/devserver.ready"
  # No collectible floats over the window at random (it could take a test's click); tests that want them
  # select the scenario "siteevent-spawns".
  QH_DEVSERVER_FLAGS=siteevent.noSpawns \
  QH_DEVSERVER_PORT=$QH_E2E_PORT QH_FILES_DIR="$QH_E2E_FILES_DIR" QH_DEVSERVER_READY="$run_dir/devserver.ready" \
    node devserver/server.mjs >>"$run_dir/devserver.log" 2>&1 &
  devserver_pid=$!
  n=0
  until [ -s "$run_dir/devserver.ready" ] || ! kill -0 $devserver_pid 2>/dev/null || [ $n -ge 200 ]; do
    sleep 0.1
    n=$((n + 1))
  done
  if [ -s "$run_dir/devserver.ready" ]; then
    remember devserver $devserver_pid
    break
  fi
  kill $devserver_pid 2>/dev/null || true
  wait $devserver_pid 2>/dev/null || true # lost the port to another run between the check and the start
  [ $SECONDS -lt $port_deadline ] || fail "the devserver did not start; see $logs/devserver.log"
  sleep 2
done

# WebKitWebDriver on a free loopback port.
free_port() { node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'; }
for attempt in 1 2 3; do
  port=$(free_port)
  WebKitWebDriver --host=127.0.0.1 --port="$port" >>"$run_dir/webdriver.log" 2>&1 &
  wd_pid=$!
  n=0
  until node e2e/harness/http-ok.mjs "http://127.0.0.1:$port/status"; do
    kill -0 $wd_pid 2>/dev/null || break
    n=$((n + 1))
    [ $n -lt 100 ] || break
    sleep 0.1
  done
  if node e2e/harness/http-ok.mjs "http://127.0.0.1:$port/status"; then
    remember WebKitWebDriver $wd_pid
    export QH_E2E_WEBDRIVER="http://127.0.0.1:$port"
    break
  fi
  kill $wd_pid 2>/dev/null || true
done
[ -n "${QH_E2E_WEBDRIVER:-}" ] || fail "WebKitWebDriver did not start; see $logs/webdriver.log"

export QH_E2E_RUN_DIR="$run_dir"
note "display $DISPLAY, devserver $QH_E2E_DEVSERVER, webdriver $QH_E2E_WEBDRIVER"
if [ "${1:-}" = --exec ]; then
  shift
else
  set -- node e2e/harness/run-tests.mjs "$@"
fi
set +e
timeout --kill-after=15 "${QH_E2E_TIMEOUT:-1200}" "$@"
status=$?
set -e
[ $status -ne 124 ] || echo "e2e: $1 did not finish within ${QH_E2E_TIMEOUT:-1200} s" >&2
exit $status
