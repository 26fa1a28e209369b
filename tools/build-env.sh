#!/usr/bin/env bash
# Sourced by run.sh and test.sh: the one list of what the build needs, and the steps both share.

DANOVIK_SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian 12 packages the build and the tests need.
DANOVIK_BUILD_PACKAGES=(
    cmake make g++ pkg-config ccache
    qt6-base-dev qt6-serialport-dev libgl-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang-format fonts-dejavu-core
    libpcap-dev tshark
    libsqlite3-dev poppler-utils
    # The package: cpack -G DEB runs file on every binary and reads their dependencies with
    # dpkg-shlibdeps; without it the package quietly names none. lintian checks the result.
    dpkg-dev file lintian
    libpq-dev postgresql
    ser2net
)

# As root on a Debian machine, installs the packages of the list that are missing; otherwise
# does nothing, so a normal user's run never asks for a password.
install_build_packages() {
    if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
        return 0
    fi
    local missing=() p
    for p in "${DANOVIK_BUILD_PACKAGES[@]}"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update
        apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# Configures the build folder $1 once (further arguments go to CMake) and keeps it configured.
configure_build() {
    local build=$1
    shift
    local launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
}

# A build folder made by root (sudo ./test.sh) belongs to whoever owns the source tree, so that
# the next build by that user can write to it.
give_build_to_source_owner() {
    local build
    build=$(cd "$DANOVIK_SOURCE" && realpath -m "$1")
    if [ "$(id -u)" = 0 ] && [ -d "$build" ]; then
        chown -R "$(stat -c %u:%g "$DANOVIK_SOURCE")" "$build"
    fi
}

# Run rather than sourced (as root: `tools/build-env.sh`), it installs the packages and nothing else.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "tools/build-env.sh: run it as root (sudo) to install the build's packages" >&2
        exit 1
    fi
    install_build_packages
fi
