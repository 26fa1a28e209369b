#!/usr/bin/env bash
# Starts Danovik from the source tree: installs what the build needs (as root on a fresh Debian 12
# machine; the list is in tools/build-env.sh, shared with test.sh), builds what changed, then runs
# the program with the options given, or with --demo (the simulated printer) when none are.
set -euo pipefail
cd "$(dirname "$0")"
. tools/build-env.sh

install_build_packages
build=${BUILD_DIR:-build}
trap 'give_build_to_source_owner "$build"' EXIT
configure_build "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target danovik
give_build_to_source_owner "$build"
trap - EXIT

if [ $# -eq 0 ]; then
    set -- --demo
fi
# Installing needed root; the program does not: under sudo it runs as the user who asked for it.
if [ "$(id -u)" = 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    exec runuser -u "$SUDO_USER" -- "$build/app/danovik" "$@"
fi
exec "$build/app/danovik" "$@"
