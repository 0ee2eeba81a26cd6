#!/usr/bin/env bash
# Installs whatever the build and the tests need that this Debian machine
# lacks: one apt-get update, then one apt-get install -y of what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  libgtest-dev zlib1g-dev libdeflate-dev
  imagemagick  # the tests have /usr/bin/convert decode the converted textures
  # the manual page's check (groff), the Debian package (dpkg-shlibdeps,
  # lintian) and the benchmark's chart
  groff-base dpkg-dev lintian gnuplot-nox
  # the fuzz targets (make fuzz-ci): clang with libFuzzer's runtime
  clang libclang-rt-14-dev
  # the Windows program: cross compiler (its POSIX-threads variant, for
  # std::thread), zlib for it, and Wine to test it
  g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install as root: apt-get install -y ${missing[*]}" >&2; exit 1; }
  run_as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${run_as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get install -y "${missing[@]}"
