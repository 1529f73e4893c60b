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
#                   The new files are unpacked beside DIR and checked against the archive's list; what DIR holds
#                   beyond the archive (a game client installed below it, say) is moved over to them, only ever
#                   by renaming; then the new launcher exchanges the two folders in one step, so DIR holds a
#                   complete launcher, old or new, at every instant (where the file system cannot exchange, it
#                   moves DIR aside and the new files in its place). A DIR that is a mount point is refused, as
#                   it cannot be replaced. Every run first finishes or undoes what an interrupted one left.
#   --wait-pid PID  before the swap, waits (at most 30 s) for process PID, the launcher being replaced, to end.
#   --relaunch      starts DIR/quintara-launcher in DIR afterwards with the arguments after "--"; also after a
#                   failed update, so that the user keeps a working launcher.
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
# The archive's list of paths, written into the new folder before entries of the installed one are moved into
# it: an entry not on the list was moved over, and wherever the file is, that folder holds those entries.
QH_CARRIED=.update-carried-over
SELF=$0
nl='
'

say() { printf '%s installer %s: %s\n' "$(date '+%Y-%m-%dT%H:%M:%S%z')" "$QH_VERSION" "$*"; }
fail() {
  say "error: $*"
  return 1
}
usage() {
  sed -n 's/^#   \(<installer>\)/\1/p' "$SELF" >&2
  exit 2
}

payload() { tail -c "+$((QH_PAYLOAD_OFFSET + 1))" "$SELF"; }

check_payload() {
  sum=$(payload | sha256sum | cut -d' ' -f1)
  [ "$sum" = "$QH_PAYLOAD_SHA256" ] || fail "the installer is damaged: its archive does not match its checksum"
}

# Reads the archive's list: $entries ("KIND SIZE PATH" a line, KIND f, d or l) and $paths (PATH a line), each
# PATH relative to the folder.
read_list() {
  listing=$(payload | tar -tvzf -) || fail "cannot read the archive's list of files" || return 1
  entries=$(printf '%s\n' "$listing" | while read -r mode _ size _ _ path; do
    path=${path#./}
    path=${path%/}
    [ -n "$path" ] || continue
    case $mode in
    -*) kind=f ;;
    d*) kind=d ;;
    l*) kind=l path=${path%% -> *} ;;
    *) exit 1 ;;
    esac
    printf '%s %s %s\n' "$kind" "$size" "$path"
  done) || fail "the archive holds an entry of an unknown kind" || return 1
  paths=$(printf '%s\n' "$entries" | cut -d' ' -f3-)
}

# Succeeds when folder $1 holds every entry of the archive, each file with its size.
holds_the_archive() (
  cd -- "$1" || exit 1
  expected=
  set --
  IFS=$nl
  set -f
  for line in $entries; do
    kind=${line%% *} rest=${line#* }
    size=${rest%% *} path=${rest#* }
    case $kind in
    f)
      set -- "$@" "./$path"
      expected=$expected$size" ./$path$nl"
      ;;
    d) [ -d "$path" ] && [ ! -L "$path" ] || exit 1 ;;
    l) [ -L "$path" ] || exit 1 ;;
    esac
  done
  [ "$(stat -c '%s %n' -- "$@")$nl" = "$expected" ]
)

# Unpacks the archive into the new folder $1, checks the result against the archive's list and writes the
# files to disk before anything relies on them.
unpack() {
  payload | tar -xzf - --no-same-owner -C "$1" || fail "cannot unpack into $1" || return 1
  holds_the_archive "$1" || fail "the files unpacked into $1 do not match the archive's list" || return 1
  [ -f "$1/$QH_LAUNCHER" ] && [ -f "$1/$QH_MARKER" ] || fail "the archive holds no launcher" || return 1
  find "$1" -exec sync -- {} + 2>/dev/null || sync
}

# Succeeds when entries $1 and $2 are on one file system, so that rename(2) can move the one into the other's
# folder (mv would copy instead).
same_device() {
  devices=$(stat -c %d -- "$1" "$2") || return 1
  [ "${devices%"$nl"*}" = "${devices#*"$nl"}" ]
}

# Succeeds when folder $1 is a mount point: on another file system than its parent folder or, where
# mountpoint(1) can tell, a bind mount of the same one. A mount point can be neither renamed nor exchanged.
is_mount_point() {
  ! same_device "$1" "$1/.." || { command -v mountpoint >/dev/null 2>&1 && mountpoint -q -- "$1"; }
}

# Runs "$4 ENTRY PLACE" for every entry of folder $1 that the list $3 (paths, one a line) does not name, PLACE
# being the same place in folder $2, looking into the subfolders on the list that both folders hold; stops at
# the first run that fails. $4 must leave the variables of this function alone.
each_unlisted() {
  from=$1 to=$2 list=$nl$3$nl each=$4
  old_ifs=$IFS
  IFS=$nl
  set -f
  # shellcheck disable=SC2086 # the list's lines become the positional parameters
  set -- '' $3
  set +f
  IFS=$old_ifs
  for sub; do
    if [ -n "$sub" ]; then
      [ -d "$from/$sub" ] && [ ! -L "$from/$sub" ] && [ -d "$to/$sub" ] && [ ! -L "$to/$sub" ] || continue
    fi
    prefix=${sub:+$sub/}
    for entry in "$from/$prefix"* "$from/$prefix".[!.]* "$from/$prefix"..?*; do
      [ -e "$entry" ] || [ -L "$entry" ] || continue
      path=$prefix${entry##*/}
      case $list in *"$nl$path$nl"*) continue ;; esac
      "$each" "$entry" "$to/$path" || return 1
    done
  done
}

# Fails, saying why, unless entry $1 can be renamed to $2, a free place. mv copies what it cannot rename; an
# entry on another file system would be copied, slowly, into a folder that may have no room for it, and a kill
# would leave a part copy.
# shellcheck disable=SC2317 # run through each_unlisted
check_move() {
  if [ -e "$2" ] || [ -L "$2" ]; then
    fail "cannot move $1: $2 exists"
    return 1
  fi
  # A bind mount is on the same device, but rename(2) cannot take it along either.
  same_device "$1" "${2%/*}" && { [ ! -d "$1" ] || [ -L "$1" ] || ! is_mount_point "$1"; } ||
    fail "cannot move $1 to $2: it is on another file system (a mount point), and entries are only moved by renaming"
}

# shellcheck disable=SC2317 # run through each_unlisted
move_entry() { mv -T -- "$1" "$2" || fail "cannot move $1 to $2"; }

# Moves every entry of folder $1 that the list $3 does not name to the same place in folder $2 (as each_unlisted
# walks them), each by renaming it; checks them all before it moves any.
move_unlisted() {
  each_unlisted "$1" "$2" "$3" check_move && each_unlisted "$1" "$2" "$3" move_entry
}

# Puts entry $1, from a folder beside the installation, at $2 in the installation. Two folders are merged entry by
# entry; of two other entries the one in the installation stays and $1 is left to be removed with its folder (it
# is an older installer's part copy, or an older state of what the user has made again since). Whatever an
# interrupted run left, this ends.
# shellcheck disable=SC2317 # run through each_unlisted
put_back_entry() {
  if [ ! -e "$2" ] && [ ! -L "$2" ]; then
    if same_device "$1" "${2%/*}"; then
      mv -T -- "$1" "$2" || fail "cannot move $1 to $2"
    else
      copy_back "$1" "$2"
    fi
  elif [ -d "$1" ] && [ ! -L "$1" ] && [ -d "$2" ] && [ ! -L "$2" ]; then
    for back in "$1"/* "$1"/.[!.]* "$1"/..?*; do
      [ -e "$back" ] || [ -L "$back" ] || continue
      put_back_entry "$back" "$2/${back##*/}" || return 1
    done
  fi
}

# Only installers before this one copied entries out of a folder on another file system; such an entry is copied
# back into a folder in the installation, which the next run removes when a kill cuts the copy short, and then
# renamed into place.
# shellcheck disable=SC2317 # run through each_unlisted
copy_back() {
  restore=$(mktemp -d "$parent/$name/.$name.restore.XXXXXX") || fail "cannot write to $parent/$name" || return 1
  if ! cp -a -- "$1" "$restore/entry" || ! mv -T -- "$restore/entry" "$2"; then
    rm -rf -- "$restore"
    fail "cannot copy $1 back to $2"
    return 1
  fi
  rmdir -- "$restore"
}

# Puts back every entry of folder $1 that the list $2 does not name into the installation (put_back_entry).
put_back_unlisted() {
  each_unlisted "$1" "$parent/$name" "$2" put_back_entry
}

# Finishes or undoes what an interrupted run left beside installation $parent/$name: the folder with the new
# files (.NAME.new.*), with the entries moved over from the installation if it was not exchanged yet, or with
# the old files if it was; and the installation that the launcher's exchange moved aside (.NAME.old.*/NAME)
# and may not have put back. What cannot be removed yet (files still open on a FUSE file system) stays for
# the next run.
recover() {
  target=$parent/$name
  for restore in "$target/.$name.restore."??????; do
    [ -d "$restore" ] && [ ! -L "$restore" ] || continue
    rm -rf -- "$restore" || fail "cannot remove $restore" || return 1
  done
  for aside in "$parent/.$name.old."??????; do
    [ -d "$aside" ] && [ ! -L "$aside" ] || continue
    if [ ! -e "$target" ] && [ ! -L "$target" ] && [ -f "$aside/$name/$QH_MARKER" ]; then
      mv -T -- "$aside/$name" "$target" || fail "cannot put $target back from $aside" || return 1
      say "put back $target, which an interrupted update had moved aside"
    fi
    rm -rf -- "$aside" 2>/dev/null || say "could not remove all of $aside (files in use?); the next run will"
  done
  for staged in "$parent/.$name.new."??????; do
    [ -d "$staged" ] && [ ! -L "$staged" ] || continue
    if [ -f "$staged/$QH_CARRIED" ]; then
      list=$(cat -- "$staged/$QH_CARRIED") && [ -d "$target" ] &&
        put_back_unlisted "$staged" "$list$nl$QH_CARRIED" ||
        fail "cannot move the entries of $target back from $staged" || return 1
    fi
    if rm -rf -- "$staged" 2>/dev/null; then
      say "cleaned up $staged, which an interrupted run left"
    else
      say "could not remove all of $staged (files in use?); the next run will"
    fi
  done
  if [ -f "$target/$QH_CARRIED" ]; then
    rm -f -- "$target/$QH_CARRIED" || fail "cannot remove $target/$QH_CARRIED" || return 1
  fi
}

# Sets $parent (resolved) and $name of installation $dir, waits for any other run on the same folder to end,
# and cleans up after an interrupted one.
prepare() {
  parent=$(cd -P -- "$(dirname -- "$dir")" && pwd) || fail "$(dirname -- "$dir") is not a folder" || return 1
  name=$(basename -- "$dir")
  if [ -d "$dir" ]; then
    dir=$(cd -P -- "$dir" && pwd) || return 1
    parent=$(dirname -- "$dir")
    name=$(basename -- "$dir")
  fi
  case $name in . | .. | /) fail "refusing to install into $dir"; return 1 ;; esac
  if command -v flock >/dev/null 2>&1; then
    command exec 9<"$parent" && flock 9 || fail "cannot lock $parent" || return 1
  fi
  recover || return 1
  dir=$parent/$name
}

wait_for_launcher() {
  [ -n "$wait_pid" ] || return 0
  kill -0 "$wait_pid" 2>/dev/null && say "waiting for the launcher (pid $wait_pid) to end"
  tries=0
  while kill -0 "$wait_pid" 2>/dev/null && [ "$tries" -lt 300 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
}

# Takes back the entries moved over into $new and removes it; keeps it when that fails, as it holds them.
drop_new() {
  if [ -f "$new/$QH_CARRIED" ] && ! put_back_unlisted "$new" "$paths$nl$QH_CARRIED"; then
    fail "the entries moved from $dir are left in $new"
    return 1
  fi
  rm -rf -- "$new"
}

# Puts the files of this version in place of installation $dir (after prepare).
update() {
  [ -d "$dir" ] || fail "$dir is not a folder" || return 1
  [ -f "$dir/$QH_MARKER" ] && [ -f "$dir/$QH_LAUNCHER" ] || fail "$dir holds no installed launcher" || return 1
  case $dir in / | "${HOME:-/}") fail "refusing to replace $dir"; return 1 ;; esac
  if is_mount_point "$dir"; then
    fail "refusing to replace $dir: it is a mount point, which cannot be replaced as a whole; install the launcher into a folder inside it"
    return 1
  fi
  check_payload && read_list || return 1
  new=$(mktemp -d "$parent/.$name.new.XXXXXX") || fail "cannot write to $parent" || return 1
  if ! unpack "$new" || ! chmod "$(stat -c %a -- "$dir")" "$new"; then
    rm -rf -- "$new"
    return 1
  fi
  wait_for_launcher
  printf '%s\n' "$paths" >"$new/$QH_CARRIED"
  if [ "$(cat -- "$new/$QH_CARRIED")" != "$paths" ]; then
    rm -rf -- "$new"
    fail "cannot write to $new"
    return 1
  fi
  move_unlisted "$dir" "$new" "$paths" && "$new/$QH_LAUNCHER" --exchange-folders "$new" "$dir"
  # The note moves with the new files: where it is tells whether the folders were exchanged.
  if [ -e "$new/$QH_CARRIED" ] || [ ! -f "$dir/$QH_CARRIED" ]; then
    # An exchange killed between its two renames leaves $dir aside; recover puts it back before the entries.
    if [ -e "$dir" ] || [ -L "$dir" ]; then drop_new; else recover; fi
    fail "cannot put the new files in place of $dir"
    return 1
  fi
  # $new holds the old files now.
  rm -f -- "$dir/$QH_CARRIED" && rm -rf -- "$new" || say "could not remove $new; the next run will"
  say "updated $dir to $QH_VERSION"
}

# Registers the desktop entry, the icons and the command for the user.
register() {
  data=${XDG_DATA_HOME:-$HOME/.local/share}
  mkdir -p "$data/applications" "$HOME/.local/bin" || fail "cannot create $data/applications" || return 1
  ln -sfn -- "$dir/$QH_LAUNCHER" "$HOME/.local/bin/quintara-hub" ||
    fail "cannot create the command $HOME/.local/bin/quintara-hub" || return 1
  exec_line='Exec=quintara-hub'
  case $dir in *[!A-Za-z0-9._/+@\ -]*) ;; *) exec_line="Exec=\"$dir/$QH_LAUNCHER\"" ;; esac
  while IFS= read -r line; do
    case $line in Exec=*) printf '%s\n' "$exec_line" ;; *) printf '%s\n' "$line" ;; esac
  done <"$dir/quintara-hub.desktop" >"$data/applications/quintara-hub.desktop" ||
    fail "cannot write $data/applications/quintara-hub.desktop" || return 1
  for icon in "$dir"/icons/hicolor/*/apps/quintara-hub.png; do
    [ -f "$icon" ] || continue
    size=$(basename -- "$(dirname -- "$(dirname -- "$icon")")")
    mkdir -p "$data/icons/hicolor/$size/apps" && cp -f -- "$icon" "$data/icons/hicolor/$size/apps/" ||
      fail "cannot copy the icons into $data/icons" || return 1
  done
  command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$data/applications" 2>/dev/null
  say "registered the desktop entry in $data"
  return 0
}

install_into() {
  mkdir -p -- "$(dirname -- "$dir")" || fail "cannot create $(dirname -- "$dir")" || return 1
  prepare || return 1
  if [ -f "$dir/$QH_MARKER" ]; then
    update && register
    return
  fi
  if [ -e "$dir" ]; then
    [ -d "$dir" ] && [ -z "$(ls -A -- "$dir")" ] || fail "$dir exists and is no installation of the launcher" || return 1
    rmdir -- "$dir" || return 1
  fi
  check_payload && read_list || return 1
  new=$(mktemp -d "$parent/.$name.new.XXXXXX") || fail "cannot write to $parent" || return 1
  if ! unpack "$new" || ! chmod 755 "$new"; then
    rm -rf -- "$new"
    return 1
  fi
  mv -T -- "$new" "$dir" || { rm -rf -- "$new"; fail "cannot create $dir"; return 1; }
  say "installed $QH_VERSION into $dir"
  register
}

# Starts the installed launcher in its folder (the working folder of this run may be the old files, gone now).
relaunch() {
  [ "$relaunch" = 1 ] || return 0
  [ -x "$dir/$QH_LAUNCHER" ] || fail "there is no launcher to start in $dir" || return 1
  cd -- "$dir" || fail "cannot enter $dir" || return 1
  "$dir/$QH_LAUNCHER" "$@" </dev/null >/dev/null 2>&1 9<&- &
  say "started $dir/$QH_LAUNCHER (pid $!)"
}

# The folder the updater wrote this installer into, once the installer is done with it; kept while $dir holds
# no launcher, as this installer is then the one way to bring it back.
remove_own_folder() {
  here=$(dirname -- "$SELF")
  case $(basename -- "$here") in quintara-hub-update-*) ;; *) return 0 ;; esac
  if [ ! -f "$dir/$QH_LAUNCHER" ]; then
    say "$dir holds no launcher; run $SELF --update $dir to put it back"
    return 0
  fi
  rm -rf -- "$here"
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
    sed -n '2,/^# Exit status/p' "$SELF" | sed 's/^# \{0,1\}//'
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
  prepare && update || status=1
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
