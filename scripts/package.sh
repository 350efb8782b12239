#!/usr/bin/env bash
# Builds the Debian package of the console, build/zelmosms_<version>_<arch>.deb, from the normal
# build (build/, the default preset): sets up the machine, configures with the manual required,
# builds, and runs CPack. Prints the package's path on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
cmake --preset default -DZELMO_REQUIRE_MANUAL=ON
cmake --build --preset default
rm -f build/zelmosms_*.deb
(cd build && cpack -G DEB >/dev/null)
ls build/zelmosms_*.deb
