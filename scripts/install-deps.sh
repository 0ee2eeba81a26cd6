#!/usr/bin/env bash
# Installs the Debian packages that this machine lacks for the purposes
# named (default: build), in one apt-get update and one apt-get install -y;
# when nothing is missing it runs neither.
#   scripts/install-deps.sh [PURPOSE...]
# Purposes:
#   build    the program, its tests and the example (make build, demo, install)
#   package  the Debian package (make package): dpkg-shlibdeps, file
#   windows  the Windows program (make windows, package-windows): the
#            POSIX-threads mingw-w64 compiler and zlib for it
#   test     the tools make test runs besides the build's own: ImageMagick,
#            groff and man for the manual page, lintian, Wine
#   fuzz     the fuzz targets (make fuzz-ci): clang and libFuzzer's runtime
#   chart    the benchmark's chart (make bench-chart): gnuplot
#   bench    the packing benchmark's yardstick (make bench-pack): pigz
#   pictures the README's pictures (make docs-pictures): ImageMagick
#   all      every one of them
# make test installs build, package, windows and test in one go; CI
# (.ci/run) names everything it runs up front, so that the make targets it
# calls find nothing missing and update nothing.
set -euo pipefail

packages_for() {
  case "$1" in
    build) echo cmake ninja-build g++ make libgtest-dev zlib1g-dev libdeflate-dev ;;
    package) echo dpkg-dev file ;;
    # The POSIX-threads variant: its C++ runtime has std::thread.
    windows) echo g++-mingw-w64-x86-64-posix libz-mingw-w64-dev ;;
    # convert decodes the converted textures in the interop tests and the
    # package check; man and col render the manual page at 80 columns.
    test) echo imagemagick groff-base man-db bsdextrautils lintian wine64 ;;
    fuzz) echo clang libclang-rt-14-dev ;;
    chart) echo gnuplot-nox ;;
    bench) echo pigz ;;
    pictures) echo imagemagick ;;
    all) for purpose in build package windows test fuzz chart bench pictures; do packages_for "$purpose"; done ;;
    *) echo "install-deps.sh: no purpose '$1' (build, package, windows, test, fuzz, chart, bench, pictures, all)" >&2
       return 1 ;;
  esac
}

[ $# -gt 0 ] || set -- build
packages=()
for purpose in "$@"; do
  list=$(packages_for "$purpose") || exit 2
  read -r -a words <<<"$(echo $list)"
  packages+=("${words[@]}")
done

missing=()
for package in "${packages[@]}"; do
  [[ " ${missing[*]} " == *" $package "* ]] && continue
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
