#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian 12 package the project needs to build, test, fuzz and benchmark.
# Idempotent: packages already present are left alone. Works as root or through sudo.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev git
  # lint
  shellcheck clang-format
  # libraries
  libssl-dev libcurl4-openssl-dev libjsoncpp-dev libcpp-httplib-dev libcli11-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev
  # shared folders: listing over SMB, mounting through GVfs (GIO and its SMB backend)
  libsmbclient-dev libglib2.0-dev gvfs gvfs-daemons gvfs-backends
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  iproute2 util-linux curl procps openssl
  xvfb xauth dbus dbus-x11 at-spi2-core python3-pyatspi python3-gi
  fonts-dejavu-core fonts-noto-cjk
  # a real SMB server for the share tests (uid_wrapper lets it run as a normal user in the lab)
  samba libuid-wrapper
  # man pages, icons, desktop data and the Debian packages
  scdoc librsvg2-bin desktop-file-utils appstream man-db dpkg-dev lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and neither root nor sudo is available" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
