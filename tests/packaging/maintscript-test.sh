#!/usr/bin/env bash
# The package's postinst and postrm, run with a stand-in udevadm that records its calls: udev is
# told to reload its rules and re-apply them to ttys only on the actions that bring the rule in
# or take it away, and only where a udevd answers (/run/udev/control is its socket). A private
# mount and process namespace (unshare) gives the scripts a /run of their own, with or without
# that socket, and a /proc whose process 1 shares their root, as outside a chroot.
#
# usage: maintscript-test.sh POSTINST POSTRM
set -euo pipefail

fail() {
  echo "maintscript-test: $*" >&2
  exit 1
}

# Runs script $1 with argument $2 in a namespace whose /run has a udev control socket when $3 is
# "udevd"; prints the stand-in's calls.
calls() {
  local script=$1 action=$2 udevd=$3
  rm -f "$WORK/calls"
  unshare --map-root-user --mount --pid --fork --mount-proc bash -c '
    set -e
    mount -t tmpfs tmpfs /run
    if [ "$3" = udevd ]; then
      mkdir -p /run/udev
      # perl-base is essential in Debian: a listening socket without further packages.
      perl -MIO::Socket::UNIX -e "IO::Socket::UNIX->new(Local => q(/run/udev/control), Listen => 1) or die \$!"
    fi
    PATH="$4:$PATH" sh "$1" "$2"
  ' _ "$script" "$action" "$udevd" "$WORK/bin" || fail "$(basename "$script") $action exited with $?"
  cat "$WORK/calls" 2>/dev/null || true
}

expect() {
  local got=$1 want=$2 what=$3
  [ "$got" = "$want" ] || fail "$what: udevadm calls were [$got], expected [$want]"
  echo "maintscript-test: $what: ok"
}

[ $# -eq 2 ] || fail "usage: maintscript-test.sh POSTINST POSTRM"
POSTINST=$(realpath "$1")
POSTRM=$(realpath "$2")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/bin"
cat >"$WORK/bin/udevadm" <<EOF
#!/bin/sh
echo "\$*" >>"$WORK/calls"
EOF
chmod +x "$WORK/bin/udevadm"

RELOAD="control --reload-rules
trigger --subsystem-match=tty --action=change"

expect "$(calls "$POSTINST" configure udevd)" "$RELOAD" "postinst configure with udevd"
expect "$(calls "$POSTINST" configure none)" "" "postinst configure without udevd"
expect "$(calls "$POSTINST" abort-upgrade udevd)" "" "postinst abort-upgrade"
expect "$(calls "$POSTRM" remove udevd)" "$RELOAD" "postrm remove with udevd"
expect "$(calls "$POSTRM" purge udevd)" "$RELOAD" "postrm purge with udevd"
expect "$(calls "$POSTRM" remove none)" "" "postrm remove without udevd"
expect "$(calls "$POSTRM" upgrade udevd)" "" "postrm upgrade"

# No udevadm at all (udev removed before us): the scripts still succeed.
mkdir -p "$WORK/empty"
env PATH="$WORK/empty" "$(command -v sh)" "$POSTRM" remove || fail "postrm remove without udevadm failed"
echo "maintscript-test: passed"
