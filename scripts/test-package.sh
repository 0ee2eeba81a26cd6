#!/usr/bin/env bash
# Checks what a user installs, in a few seconds:
# - the manual page renders without a single groff warning;
# - `cmake --install` lays out bin/, share/man/man1/ and share/doc/dunmarrow/;
# - the Debian package is named for the project's version, depends on the
#   zlib and libdeflate runtime packages, passes lintian with no error or
#   warning, and the program unpacked from it (dpkg -x into a scratch root)
#   unpacks the example archive exactly as the build's own program does;
# - the Windows zip, when a Windows build is named, holds dunmarrow.exe and a
#   README.txt whose every line ends in CR LF.
#   scripts/test-package.sh BUILD [WINDOWS_BUILD]
set -euo pipefail
build=$(realpath "$1")
windows_build=${2:+$(realpath "$2")}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "test-package: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# The manual page, as configured for this version.
warnings=$(groff -ww -man -z "$build/dunmarrow.1" 2>&1)
[ -z "$warnings" ] || fail "groff warns about the manual page:"$'\n'"$warnings"
grep -q "^\.TH DUNMARROW 1 .*\"dunmarrow $version\"" "$build/dunmarrow.1" ||
  fail "the manual page's title line does not name version $version"

# The plain install under a prefix.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in bin/dunmarrow share/man/man1/dunmarrow.1 share/doc/dunmarrow/README.md; do
  [ -f "$scratch/prefix/$file" ] || fail "cmake --install did not install $file"
done
[ -x "$scratch/prefix/bin/dunmarrow" ] || fail "the installed program is not executable"

# The Debian package.
output=$(cd "$build" && cpack -G DEB 2>&1) || fail "cpack failed:"$'\n'"$output"
deb="$build/dunmarrow_${version}_amd64.deb"
[ -f "$deb" ] || fail "cpack did not make $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
for runtime in zlib1g libdeflate0; do
  [[ "$depends" == *"$runtime "* || "$depends" == *"$runtime," || "$depends" == *"$runtime" ]] ||
    fail "the package does not depend on $runtime (Depends: $depends)"
done
if ! report=$(lintian --fail-on error,warning "$deb" 2>&1); then
  fail "lintian reports errors or warnings:"$'\n'"$report"
fi

dpkg -x "$deb" "$scratch/root"
zcat "$scratch/root/usr/share/doc/dunmarrow/changelog.gz" | head -n 1 | grep -q "^dunmarrow ($version) " ||
  fail "packaging/debian/changelog has no entry for version $version on top"
"$build/examples/make_example_archive" "$scratch/example.dat"
mkdir "$scratch/from-package" "$scratch/from-build"
(cd "$scratch/from-package" && "$scratch/root/usr/bin/dunmarrow" ../example.dat) ||
  fail "the packaged program failed on the example archive"
(cd "$scratch/from-build" && "$build/dunmarrow" ../example.dat)
diff -r "$scratch/from-package" "$scratch/from-build" >/dev/null ||
  fail "the packaged program unpacked the example archive differently from the build's"
[ -f "$scratch/from-package/dxt1_gradient.dds" ] || fail "the packaged program converted no texture"

# The Windows zip.
if [ -n "$windows_build" ]; then
  output=$(cd "$windows_build" && cpack 2>&1) || fail "cpack failed:"$'\n'"$output"
  zip="$windows_build/dunmarrow-${version}-windows-x64.zip"
  [ -f "$zip" ] || fail "cpack did not make $(basename "$zip")"
  listing=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
  [ "$listing" = "README.txt dunmarrow.exe " ] || fail "the zip holds: $listing"
  mkdir "$scratch/zip" && (cd "$scratch/zip" && cmake -E tar xf "$zip")
  [ "$(head -c 2 "$scratch/zip/dunmarrow.exe")" = "MZ" ] || fail "dunmarrow.exe is no Windows program"
  lines=$(wc -l <"$scratch/zip/README.txt")
  crlf_lines=$(grep -c $'\r$' "$scratch/zip/README.txt" || true)
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf_lines" ] && [ "$(tail -c 1 "$scratch/zip/README.txt")" = "" ] ||
    fail "README.txt has lines that do not end in CR LF ($crlf_lines of $lines do)"
fi
echo "test-package: manual page, install, Debian package${windows_build:+ and Windows zip} passed"
