#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Frostwend need, and any further ones
# named as arguments, when any is missing. Every script that needs a package installs it through this one.
set -euo pipefail
. "$(dirname "$0")/apt.sh"

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
    libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth x11-apps x11-utils imagemagick openbox fonts-liberation2
    time strace acl
)
apt_install_missing "${packages[@]}" "$@"
