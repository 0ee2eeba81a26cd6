#!/bin/sh
# make test on a machine that may have nothing but the shell yet (a fresh
# Debian has no make): installs the build's Debian packages, make among
# them, when make is missing (as root, or with sudo), then runs make test,
# which installs whatever else is missing, builds everything and runs every
# test, ending with its verdict. Arguments go to make (BUILD=..., JOBS=...).
#   sh scripts/test.sh [MAKE_VARIABLE=VALUE...]
set -e
cd "$(dirname "$0")/.."
command -v make >/dev/null 2>&1 || bash scripts/install-deps.sh build
exec make test "$@"
