#!/usr/bin/env bash
# Builds Danovik and runs every test. On a fresh Debian 12 machine, run as root: it installs
# what the build needs first (the list is in tools/build-env.sh, shared with run.sh).
set -euo pipefail
cd "$(dirname "$0")"
. tools/build-env.sh

install_build_packages
build=${BUILD_DIR:-build-test}
trap 'give_build_to_source_owner "$build"' EXIT
# The project's own check: here a warning is an error.
configure_build "$build" -DDANOVIK_WERROR=ON
cmake --build "$build" -j"$(nproc)"

# Formatting is part of the build's hygiene. Under sudo the tree belongs to another user, which
# git refuses to read unless told this tree is safe.
git -c safe.directory="$PWD" ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300
