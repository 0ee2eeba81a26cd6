#!/usr/bin/env bash
# Installs the Debian packages that this machine lacks for the purposes
# named (default: build), in one apt-get update and one apt-get install -y;
# when nothing is missing it runs neither.
#   scripts/install-deps.sh [--check] [PURPOSE...]
# With --check it installs nothing and reaches no network: it says in one
# line which packages are missing and how to install them, and fails. Every
# make target but demo, test and deps only checks.
# Purposes:
#   build    the programs and the example (make build, demo, install,
#            package): a compiler, CMake, Ninja, make, zlib, libdeflate,
#            libspng and libsquish (the packer's pictures)
#   package  the Debian package (make package): dpkg-shlibdeps, file
#   windows  the Windows programs and their zip (make windows,
#            package-windows): the POSIX-threads mingw-w64 compiler, zlib
#            for it, zip, and what apt-get source needs to fetch and unpack
#            libspng and libsquish (Debian's keyring, dpkg-source)
#   test     the test suites (GoogleTest) and the tools make test runs:
#            ImageMagick, groff and man for the manual page, lintian, Wine
#   clang    the clang build of make test-builds: clang
#   fuzz     the fuzz targets (make fuzz-ci): clang and libFuzzer's runtime
#   chart    the benchmark's chart (make bench-chart): gnuplot
#   bench    the packing benchmark's yardstick (make bench-pack): pigz
#   pictures the README's pictures (make docs-pictures): ImageMagick
#   all      every one of them
# make test installs build, package, windows and test in one go; CI
# (.ci/run) names everything it runs up front, so that the make targets it
# calls find nothing missing.
set -euo pipefail

packages_for() {
  case "$1" in
    build) echo cmake ninja-build g++ make zlib1g-dev libdeflate-dev libspng-dev libsquish-dev ;;
    package) echo dpkg-dev file ;;
    # The POSIX-threads variant: its C++ runtime has std::mutex and
    # std::condition_variable, which the pool of workers waits on; the
    # win32-threads one has neither. zip packs the Windows folder.
    # scripts/windows-libraries.sh checks the source packages it fetches
    # against Debian's keyring and unpacks them with dpkg-source.
    windows) echo g++-mingw-w64-x86-64-posix libz-mingw-w64-dev zip debian-archive-keyring dpkg-dev ;;
    # convert decodes the converted textures in the interop tests and the
    # package check; man and col render the manual page at 80 columns;
    # mkfs.ext4 makes the full ext4 disks of the side-by-side tests;
    # clang-format checks the code's layout; bash-completion runs the
    # programs' completion in the completion tests.
    test) echo libgtest-dev imagemagick groff-base man-db bsdextrautils lintian wine64 e2fsprogs clang-format bash-completion ;;
    clang) echo clang ;;
    fuzz) echo clang libclang-rt-14-dev ;;
    chart) echo gnuplot-nox ;;
    bench) echo pigz ;;
    pictures) echo imagemagick ;;
    all) for purpose in build package windows test clang fuzz chart bench pictures; do packages_for "$purpose"; done ;;
    *) echo "install-deps.sh: no purpose '$1' (build, package, windows, test, clang, fuzz, chart, bench, pictures, all)" >&2
       return 1 ;;
  esac
}

check_only=false
if [ "${1:-}" = --check ]; then
  check_only=true
  shift
fi
[ $# -gt 0 ] || set -- build
packages=()
for purpose in "$@"; do
  list=$(packages_for "$purpose") || exit 2
  read -r -a words <<<"$(echo $list)"
  packages+=("${words[@]}")
done
# INSTALL_DEPS_ALSO adds packages to the list: the package check names one
# that no machine has, to see what each make target does when one is missing.
read -r -a also <<<"${INSTALL_DEPS_ALSO:-}"
packages+=("${also[@]}")

missing=()
for package in "${packages[@]}"; do
  [[ " ${missing[*]} " == *" $package "* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if $check_only; then
  echo "Missing Debian packages: ${missing[*]}; install them with: scripts/install-deps.sh $*" >&2
  exit 1
fi

run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install as root: apt-get install -y ${missing[*]}" >&2; exit 1; }
  run_as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
# Another apt or dpkg at work (an unattended upgrade, say) holds its locks
# for a while: both steps wait for them, up to INSTALL_DEPS_LOCK_TIMEOUT
# seconds (default 600), and say so. apt-get install waits by itself and
# says "Waiting for cache lock"; apt-get update gives up on the lock of
# its lists at once, so it is tried again every second, after one line
# that says why.
lock_timeout=${INSTALL_DEPS_LOCK_TIMEOUT:-600}
lock_wait=(-o "DPkg::Lock::Timeout=$lock_timeout")
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
waited=0
until "${run_as_root[@]}" apt-get "${lock_wait[@]}" update 2>"$errors"; do
  status=$?
  held=$(sed -n 's/^E: \(Could not get lock .*\)/\1/p' "$errors" | head -n 1)
  if [ -z "$held" ] || [ "$waited" -ge "$lock_timeout" ]; then
    cat "$errors" >&2
    exit "$status"
  fi
  [ "$waited" -gt 0 ] || echo "Waiting for another package manager to finish, up to $lock_timeout s: $held"
  sleep 1
  waited=$((waited + 1))
done
cat "$errors" >&2
DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get "${lock_wait[@]}" install -y "${missing[@]}"
