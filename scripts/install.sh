#!/usr/bin/env bash
# Installs the build under PREFIX (with DESTDIR in front, when set) and
# records what it wrote in BUILD/installed_files.txt, which
# scripts/uninstall.sh reads: CMake's own install_manifest.txt is written
# again by every install from the build folder, cpack's too.
#   scripts/install.sh BUILD PREFIX
set -euo pipefail
build=$1
prefix=$2
# The folders CMake creates take their modes from the umask.
umask 022
cmake --install "$build" --prefix "$prefix"
record="$build/installed_files.txt"
{ cat "$record" 2>/dev/null || true; cat "$build/install_manifest.txt"; echo; } |
  grep -v '^$' | LC_ALL=C sort -u >"$record.new"
mv "$record.new" "$record"
