#!/bin/sh
# Quintara Hub installer: this script followed by a gzip-compressed tar archive of the launcher's folder
# (packaging/make-installer puts the two together).
#
#   <installer> [--unattended] [--install DIR] [--relaunch [-- ARG...]]
#   <installer> --unattended --update DIR [--wait-pid PID] [--relaunch [-- ARG...]]
#   <installer> --version | --check | --help
#
#   --install DIR   installs the launcher into DIR (default ~/.local/opt/quintara-hub), which must be empty, new
#                   or an earlier installation, and registers the desktop entry, the icons and the command
#                   ~/.local/bin/quintara-hub for the user.
#   --update DIR    replaces the launcher installed in DIR (a folder that holds install-info) with this version.
#                   The new files are unpacked beside DIR and the folders are swapped by renaming, so DIR holds
#                   either the old or the new files, never a mix.
#   --wait-pid PID  before the swap, waits (at most 30 s) for process PID, the launcher being replaced, to end.
#   --relaunch      starts DIR/quintara-launcher afterwards with the arguments after "--"; also after a failed
#                   update, so that the user keeps a working launcher.
#   --unattended    asks nothing; messages are appended to the update log
#                   ${XDG_STATE_HOME:-~/.local/state}/quintara-hub/update.log instead of the terminal.
#   --version       prints the version this installer carries.
#   --check         checks the archive against its checksum.
#
# Exit status: 0 done, 1 failed (the installation is unchanged), 2 wrong usage.
set -u

QH_VERSION=@VERSION@
QH_PAYLOAD_OFFSET=@@OFFSET@@@@
QH_PAYLOAD_SHA256=@SHA256@
QH_LAUNCHER=quintara-launcher
QH_MARKER=install-info
SELF=$0

say() { printf '%s installer %s: %s\n' "$(date '+%Y-%m-%dT%H:%M:%S%z')" "$QH_VERSION" "$*"; }
fail() {
  say "error: $*"
  return 1
}
usage() {
  sed -n '4,6p' "$SELF" | sed 's/^#   //' >&2
  exit 2
}

payload() { tail -c "+$((QH_PAYLOAD_OFFSET + 1))" "$SELF"; }

check_payload() {
  sum=$(payload | sha256sum | cut -d' ' -f1)
  [ "$sum" = "$QH_PAYLOAD_SHA256" ] || fail "the installer is damaged: its archive does not match its checksum"
}

# Unpacks the archive into the new folder $1.
unpack() {
  payload | tar -xzf - --no-same-owner -C "$1" || fail "cannot unpack into $1"
  [ -f "$1/$QH_LAUNCHER" ] && [ -f "$1/$QH_MARKER" ] || fail "the archive holds no launcher"
}

wait_for_launcher() {
  [ -n "$wait_pid" ] || return 0
  tries=0
  while kill -0 "$wait_pid" 2>/dev/null && [ "$tries" -lt 300 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
}

# Puts the files of this version in place of installation $dir.
update() {
  [ -d "$dir" ] || fail "$dir is not a folder" || return 1
  dir=$(cd -P -- "$dir" && pwd) || return 1
  [ -f "$dir/$QH_MARKER" ] && [ -f "$dir/$QH_LAUNCHER" ] || fail "$dir holds no installed launcher" || return 1
  case $dir in / | "${HOME:-/}") fail "refusing to replace $dir"; return 1 ;; esac
  check_payload || return 1
  parent=$(dirname -- "$dir")
  name=$(basename -- "$dir")
  new=$(mktemp -d "$parent/.$name.new.XXXXXX") || fail "cannot write to $parent" || return 1
  if ! unpack "$new"; then
    rm -rf -- "$new"
    return 1
  fi
  chmod "$(stat -c %a -- "$dir")" "$new"
  wait_for_launcher
  old=$(mktemp -d "$parent/.$name.old.XXXXXX") || { rm -rf -- "$new"; fail "cannot write to $parent"; return 1; }
  if ! mv -T -- "$dir" "$old/$name"; then
    rm -rf -- "$new" "$old"
    fail "cannot move $dir aside"
    return 1
  fi
  if ! mv -T -- "$new" "$dir"; then
    mv -T -- "$old/$name" "$dir"
    rm -rf -- "$new" "$old"
    fail "cannot put the new files in place of $dir"
    return 1
  fi
  rm -rf -- "$old"
  say "updated $dir to $QH_VERSION"
}

# Registers the desktop entry, the icons and the command for the user.
register() {
  data=${XDG_DATA_HOME:-$HOME/.local/share}
  mkdir -p "$data/applications" "$HOME/.local/bin" || return 1
  ln -sfn -- "$dir/$QH_LAUNCHER" "$HOME/.local/bin/quintara-hub"
  exec_line='Exec=quintara-hub'
  case $dir in *[!A-Za-z0-9._/+@\ -]*) ;; *) exec_line="Exec=\"$dir/$QH_LAUNCHER\"" ;; esac
  while IFS= read -r line; do
    case $line in Exec=*) printf '%s\n' "$exec_line" ;; *) printf '%s\n' "$line" ;; esac
  done <"$dir/quintara-hub.desktop" >"$data/applications/quintara-hub.desktop"
  for icon in "$dir"/icons/hicolor/*/apps/quintara-hub.png; do
    [ -f "$icon" ] || continue
    size=$(basename -- "$(dirname -- "$(dirname -- "$icon")")")
    mkdir -p "$data/icons/hicolor/$size/apps" && cp -f -- "$icon" "$data/icons/hicolor/$size/apps/"
  done
  command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$data/applications" 2>/dev/null
  say "registered the desktop entry in $data"
  return 0
}

install_into() {
  if [ -f "$dir/$QH_MARKER" ]; then
    update && register
    return
  fi
  if [ -e "$dir" ]; then
    [ -d "$dir" ] && [ -z "$(ls -A -- "$dir")" ] || fail "$dir exists and is no installation of the launcher" || return 1
    rmdir -- "$dir" || return 1
  fi
  check_payload || return 1
  parent=$(dirname -- "$dir")
  mkdir -p -- "$parent" || return 1
  parent=$(cd -P -- "$parent" && pwd) || return 1
  dir=$parent/$(basename -- "$dir")
  new=$(mktemp -d "$parent/.quintara-hub.new.XXXXXX") || fail "cannot write to $parent" || return 1
  if ! unpack "$new"; then
    rm -rf -- "$new"
    return 1
  fi
  chmod 755 "$new"
  mv -T -- "$new" "$dir" || { rm -rf -- "$new"; fail "cannot create $dir"; return 1; }
  say "installed $QH_VERSION into $dir"
  register
}

relaunch() {
  [ "$relaunch" = 1 ] || return 0
  [ -x "$dir/$QH_LAUNCHER" ] || fail "there is no launcher to start in $dir" || return 1
  [ -d "$PWD" ] || cd -- "${HOME:-/}" || cd /
  "$dir/$QH_LAUNCHER" "$@" </dev/null >/dev/null 2>&1 &
  say "started $dir/$QH_LAUNCHER (pid $!)"
}

# The folder the updater wrote this installer into, once the installer is done with it.
remove_own_folder() {
  here=$(dirname -- "$SELF")
  case $(basename -- "$here") in quintara-hub-update-*) rm -rf -- "$here" ;; esac
}

mode=install
dir=
wait_pid=
relaunch=0
unattended=0
while [ $# -gt 0 ]; do
  case $1 in
  --unattended) unattended=1 ;;
  --install | --update)
    [ $# -ge 2 ] || usage
    mode=${1#--}
    dir=$2
    shift
    ;;
  --wait-pid)
    [ $# -ge 2 ] || usage
    wait_pid=$2
    case $wait_pid in '' | *[!0-9]*) usage ;; esac
    shift
    ;;
  --relaunch) relaunch=1 ;;
  --version)
    printf '%s\n' "$QH_VERSION"
    exit 0
    ;;
  --check)
    check_payload && say "the archive is intact"
    exit $?
    ;;
  --help | -h)
    sed -n '2,25p' "$SELF" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  --)
    shift
    break
    ;;
  *) usage ;;
  esac
  shift
done

if [ "$unattended" = 1 ] && [ -n "${HOME:-}${XDG_STATE_HOME:-}" ]; then
  log_dir=${XDG_STATE_HOME:-$HOME/.local/state}/quintara-hub
  mkdir -p "$log_dir" && exec >>"$log_dir/update.log" 2>&1
fi

status=0
case $mode in
update)
  [ -n "$dir" ] || usage
  update || status=1
  ;;
install)
  [ -n "$dir" ] || dir=${HOME:?}/.local/opt/quintara-hub
  if [ "$unattended" = 0 ] && [ -t 0 ]; then
    printf 'Install Quintara Hub %s into %s? [y/N] ' "$QH_VERSION" "$dir"
    read -r answer || answer=
    case $answer in y | Y | yes | j | J | ja) ;; *) exit 1 ;; esac
  fi
  install_into || status=1
  ;;
esac
relaunch "$@" || status=1
[ "$unattended" = 1 ] && [ "$mode" = update ] && remove_own_folder
exit "$status"
