#!/usr/bin/env bash
# The cradle's udev rule, applied by the system's own udev to a device tree laid out as the kernel
# shows three USB serial bridges: the cradle (10c4:ea60, cp210x), an FTDI one (0403:6001,
# ftdi_sio) and another Silicon Labs product on the same driver (10c4:ea70). The cradle must get
# the uaccess tag and the ModemManager ignore; the others neither.
#
# `udevadm test` only reads /sys, so a private mount namespace (unshare, which maps this user to
# root) lays the fake tree over /sys and empty tmpfs over /run, /dev and /etc/udev/rules.d: the
# machine's own folders are not touched (udevadm test does create /dev links), and no udevd has to
# run. The rule under test goes to /run/udev/rules.d; every other rules folder is hidden behind an
# empty tmpfs, so that only this rule speaks. sd-device refuses a
# /sys that is not sysfs unless SYSTEMD_DEVICE_VERIFY_SYSFS=0.
#
# usage: udev-rule-test.sh RULE-FILE
set -euo pipefail

fail() {
  echo "udev-rule-test: $*" >&2
  exit 1
}

# One USB device with one interface and its usb-serial port: $1 the USB port number, $2 vendor,
# $3 product, $4 driver, $5 tty minor (ttyUSB<minor>, major 188).
lay_out_bridge() {
  local sys=$1/sys n=$2 vendor=$3 product=$4 driver=$5 minor=$6
  local usb=$sys/devices/pci0000:00/0000:00:14.0/usb1/1-$n
  local interface=$usb/1-$n:1.0
  local port=$interface/ttyUSB$minor
  local tty=$port/tty/ttyUSB$minor
  mkdir -p "$tty" "$sys/bus/usb/drivers/$driver" "$sys/bus/usb-serial/drivers/$driver"
  printf 'DEVTYPE=usb_device\nPRODUCT=%s/%s/100\nTYPE=0/0/0\nBUSNUM=001\nDEVNUM=%03d\n' \
    "${vendor#0}" "${product#0}" "$((n + 1))" >"$usb/uevent"
  echo "$vendor" >"$usb/idVendor"
  echo "$product" >"$usb/idProduct"
  echo "BRIDGE$n" >"$usb/serial"
  ln -sr "$sys/bus/usb" "$usb/subsystem"
  ln -sr "$sys/bus/usb/drivers/usb" "$usb/driver"
  printf 'DEVTYPE=usb_interface\nDRIVER=%s\nINTERFACE=255/0/0\n' "$driver" >"$interface/uevent"
  ln -sr "$sys/bus/usb" "$interface/subsystem"
  ln -sr "$sys/bus/usb/drivers/$driver" "$interface/driver"
  printf 'DRIVER=%s\n' "$driver" >"$port/uevent"
  ln -sr "$sys/bus/usb-serial" "$port/subsystem"
  ln -sr "$sys/bus/usb-serial/drivers/$driver" "$port/driver"
  printf 'MAJOR=188\nMINOR=%s\nDEVNAME=ttyUSB%s\n' "$minor" "$minor" >"$tty/uevent"
  echo "188:$minor" >"$tty/dev"
  ln -sr "$sys/class/tty" "$tty/subsystem"
  ln -sr "$port" "$tty/device"
  ln -sr "$tty" "$sys/class/tty/ttyUSB$minor"
}

lay_out_tree() {
  local sys=$1/sys
  local pci=$sys/devices/pci0000:00/0000:00:14.0
  mkdir -p "$pci/usb1" "$sys/bus/pci" "$sys/bus/usb/drivers/usb" "$sys/class/tty"
  : >"$sys/devices/pci0000:00/uevent"
  echo "PCI_ID=8086:A36D" >"$pci/uevent"
  ln -sr "$sys/bus/pci" "$pci/subsystem"
  echo "DEVTYPE=usb_device" >"$pci/usb1/uevent"
  ln -sr "$sys/bus/usb" "$pci/usb1/subsystem"
  lay_out_bridge "$1" 1 10c4 ea60 cp210x 0
  lay_out_bridge "$1" 2 0403 6001 ftdi_sio 1
  lay_out_bridge "$1" 3 10c4 ea70 cp210x 2
}

# Inside the namespace: $WORK holds the tree, $RULE the rule.
inside() {
  touch "$WORK/null"
  mount --bind /dev/null "$WORK/null"
  mount --bind "$WORK/sys" /sys
  mount -t tmpfs tmpfs /run
  mount -t tmpfs tmpfs /dev
  touch /dev/null
  mount --bind "$WORK/null" /dev/null
  if [ -d /etc/udev/rules.d ]; then mount -t tmpfs tmpfs /etc/udev/rules.d; fi
  # Other packages' rules would answer for devices of their own (avrdude's give FTDI programmers
  # uaccess): the test is about this rule alone.
  local dir
  for dir in /usr/lib/udev/rules.d /lib/udev/rules.d; do
    if [ -d "$dir" ] && [ ! -L "$dir" ]; then mount -t tmpfs tmpfs "$dir"; fi
  done
  mkdir -p /run/udev/rules.d
  cp "$RULE" /run/udev/rules.d/70-corvane-upgrade.rules

  export SYSTEMD_DEVICE_VERIFY_SYSFS=0
  local action tty properties
  for action in add change; do
    for tty in ttyUSB0 ttyUSB1 ttyUSB2; do
      properties=$(udevadm test --action="$action" "/class/tty/$tty" 2>&1) ||
        fail "udevadm test $action $tty failed: $properties"
      grep -q '^DEVNAME=/dev/'"$tty"'$' <<<"$properties" ||
        fail "udev did not take the fake $tty for a device: $properties"
      local tagged=no ignored=no
      grep -Eq '^(CURRENT_)?TAGS=.*:uaccess:' <<<"$properties" && tagged=yes
      grep -q '^ID_MM_DEVICE_IGNORE=1$' <<<"$properties" && ignored=yes
      local want=no
      [ "$tty" = ttyUSB0 ] && want=yes
      [ "$tagged" = "$want" ] || fail "$action $tty: uaccess tag $tagged, expected $want"
      [ "$ignored" = "$want" ] || fail "$action $tty: ModemManager ignore $ignored, expected $want"
      echo "udev-rule-test: $action $tty: uaccess $tagged, ModemManager ignore $ignored"
    done
  done
}

if [ "${1:-}" = "--inside" ]; then
  inside
  exit 0
fi

[ $# -eq 1 ] || fail "usage: udev-rule-test.sh RULE-FILE"
command -v udevadm >/dev/null || fail "udevadm is missing (scripts/deps installs udev)"
RULE=$(realpath "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export WORK RULE
lay_out_tree "$WORK"
# The mounts live and die with the namespace's one process.
unshare --map-root-user --mount bash "$0" --inside
echo "udev-rule-test: passed"
