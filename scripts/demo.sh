#!/bin/sh
# make demo on a machine that may have nothing but the shell yet (a fresh
# Debian has no make): installs the build's Debian packages, make among
# them, when make is missing (as root, or with sudo), then runs make demo,
# which installs whatever else is missing, builds, and unpacks the example
# archive into demo/out. Arguments go to make (BUILD=..., JOBS=...).
#   sh scripts/demo.sh [MAKE_VARIABLE=VALUE...]
set -e
cd "$(dirname "$0")/.."
command -v make >/dev/null 2>&1 || bash scripts/install-deps.sh build
exec make demo "$@"
