#!/usr/bin/env bash
# Checks what a user installs, in well under a minute:
# - the manual pages render without a single groff warning, and at 80
#   columns (man, col -b) split no word at a hyphen of their own making;
#   dunmarrow(1) keeps the crash line whole;
# - `cmake --install` lays out bin/, share/man/man1/ and share/doc/dunmarrow/
#   with the licence and the example archive; the installed README has none
#   of the source tree's parts and links only files installed beside it;
#   scripts/uninstall.sh removes all of it again;
# - the Debian package is named for the project's version, depends on the
#   zlib and libdeflate runtime packages, carries the licence of LICENSE in
#   its copyright file, its README compressed and the example archive, and
#   draws no lintian tag at all, down to the pedantic and experimental ones;
#   the program unpacked from it (dpkg -x into a scratch root) unpacks the
#   packaged example archive exactly as the build's own program does, and
#   the lister unpacked from it lists exactly those files, and the packer
#   unpacked from it packs them into an archive that unpacks into them again;
# - the Windows zip, when a Windows build is named, unpacks into its one
#   folder dunmarrow-VERSION-windows with dunmarrow.exe, dunmarrow-list.exe,
#   dunmarrow-pack.exe, README.txt,
#   LICENSE.txt (the licence of LICENSE) and NOTICES.txt, every text with
#   CR LF line ends; README.txt shows the usage lines as the program prints
#   them; and under Wine's cmd a failed run and a crash give the ERRORLEVEL
#   the READMEs promise (-1, -2), which `if %ERRORLEVEL% NEQ 0` catches and
#   `if errorlevel 1` does not.
#   scripts/test-package.sh BUILD [WINDOWS_BUILD]
set -euo pipefail
build=$(realpath "$1")
windows_build=${2:+$(realpath "$2")}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "test-package: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# The licence's terms, from "Permission" on, without line ends' differences.
# (A command substitution drops the trailing empty lines.)
licence_terms() { tr -d '\r' | sed -n '/^ *Permission/,$p' | sed 's/^ //; s/^\.$//'; }
licence=$(licence_terms <"$source_dir/LICENSE")
[ -n "$licence" ] || fail "LICENSE has no terms"

# The manual page, as configured for this version.
page="$build/dunmarrow.1"
warnings=$(groff -ww -man -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns about the manual page:"$'\n'"$warnings"
grep -q "^\.TH DUNMARROW 1 .*\"dunmarrow $version\"" "$page" ||
  fail "the manual page's title line does not name version $version"
# (In a UTF-8 locale groff sets a hyphen of its own making as U+2010.)
rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null | col -b | sed 's/\xe2\x80\x90/-/g')
for section in SYNOPSIS "EXIT STATUS" FILES NOTES "REPORTING BUGS" COPYRIGHT; do
  grep -qx "$section" <<<"$rendered" || fail "the manual page has no section $section"
done
# A line that ends in a hyphen must end in one the page itself has: the
# word it splits, put together again, is in the page's source.
while IFS= read -r word; do
  grep -qF -- "$word" "$page" || fail "the manual page at 80 columns splits \"$word\" at a hyphen of its own"
done < <(awk '{ line = $0; sub(/^[ \t]+/, "", line); n = split(line, w, /[ \t]+/) }
              split_word != "" { print split_word w[1]; split_word = "" }
              /[A-Za-z0-9_]-$/ { split_word = w[n] }' <<<"$rendered")
# The lister's page: no warning either, and no split name at 80 columns.
list_page="$build/dunmarrow-list.1"
warnings=$(groff -ww -man -z "$list_page" 2>&1)
[ -z "$warnings" ] || fail "groff warns about the lister's manual page:"$'\n'"$warnings"
list_rendered=$(MANWIDTH=80 man -l "$list_page" 2>/dev/null | col -b | sed 's/\xe2\x80\x90/-/g')
! grep -q '[A-Za-z0-9_]-$' <<<"$list_rendered" || fail "the lister's manual page splits a word at a hyphen"
# The packer's page: the same.
pack_page="$build/dunmarrow-pack.1"
warnings=$(groff -ww -man -z "$pack_page" 2>&1)
[ -z "$warnings" ] || fail "groff warns about the packer's manual page:"$'\n'"$warnings"
pack_rendered=$(MANWIDTH=80 man -l "$pack_page" 2>/dev/null | col -b | sed 's/\xe2\x80\x90/-/g')
! grep -q '[A-Za-z0-9_]-$' <<<"$pack_rendered" || fail "the packer's manual page splits a word at a hyphen"
crash_line=$(sed -n '/^\.EX$/{n;p}' "$page" | grep '^Unhandled exception' || true)
[ -n "$crash_line" ] || fail "the manual page sets no crash line as an example"
grep -qF -- "$crash_line" <<<"$rendered" || fail "the manual page at 80 columns does not keep the crash line whole"

# The plain install under a prefix, and its removal.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
doc="$scratch/prefix/share/doc/dunmarrow"
for file in bin/dunmarrow bin/dunmarrow-list bin/dunmarrow-pack share/man/man1/dunmarrow.1 \
  share/man/man1/dunmarrow-list.1 share/man/man1/dunmarrow-pack.1 \
  share/doc/dunmarrow/README.md \
  share/doc/dunmarrow/copyright share/doc/dunmarrow/examples/example.dat; do
  [ -f "$scratch/prefix/$file" ] || fail "cmake --install did not install $file"
done
[ -x "$scratch/prefix/bin/dunmarrow" ] && [ -x "$scratch/prefix/bin/dunmarrow-list" ] &&
  [ -x "$scratch/prefix/bin/dunmarrow-pack" ] ||
  fail "the installed programs are not executable"
! grep -n -e 'make demo' -e 'make test' -e 'source tree -->' "$doc/README.md" ||
  fail "the installed README keeps parts of the source tree's (above)"
[ "$(grep -c '^## ' "$doc/README.md")" -gt 5 ] || fail "the installed README lost its sections"
while IFS= read -r target; do
  [ -e "$doc/$target" ] || fail "the installed README links $target, which is not installed"
done < <(grep -o '](\([^)]*\))' "$doc/README.md" | sed 's/^](//; s/)$//' | grep -v '^[a-z]*:' | sort -u)
DESTDIR= bash "$source_dir/scripts/uninstall.sh" "$build" "$scratch/prefix" >/dev/null
left=$(find "$scratch/prefix" -type f)
[ -z "$left" ] || fail "scripts/uninstall.sh left:"$'\n'"$left"
[ ! -e "$doc" ] || fail "scripts/uninstall.sh left the folder share/doc/dunmarrow"

# The Debian package.
output=$(cd "$build" && cpack -G DEB 2>&1) || fail "cpack failed:"$'\n'"$output"
deb="$build/dunmarrow_${version}_amd64.deb"
[ -f "$deb" ] || fail "cpack did not make $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
for runtime in zlib1g libdeflate0; do
  [[ "$depends" == *"$runtime "* || "$depends" == *"$runtime," || "$depends" == *"$runtime" ]] ||
    fail "the package does not depend on $runtime (Depends: $depends)"
done
# Every tag counts, down to the pedantic and experimental ones; lintian's
# own remark that it runs as root goes to standard error and is not one.
tags=$(lintian --display-info --pedantic --display-experimental "$deb" 2>/dev/null) ||
  fail "lintian failed:"$'\n'"$tags"
[ -z "$tags" ] || fail "lintian tags the package:"$'\n'"$tags"

dpkg -x "$deb" "$scratch/root"
packaged_doc="$scratch/root/usr/share/doc/dunmarrow"
zcat "$packaged_doc/changelog.gz" | head -n 1 | grep -q "^dunmarrow ($version) " ||
  fail "packaging/debian/changelog has no entry for version $version on top"
[ "$(licence_terms <"$packaged_doc/copyright")" = "$licence" ] ||
  fail "the package's copyright file does not carry the licence of LICENSE"
grep -qx 'License: Expat' "$packaged_doc/copyright" || fail "the copyright file names no Expat (MIT) licence"
[ -f "$packaged_doc/README.md.gz" ] && [ ! -e "$packaged_doc/README.md" ] ||
  fail "the package's README is not compressed"
cmp -s <(zcat "$packaged_doc/README.md.gz") "$build/README.md" || fail "the package's README is not the installed one"
mkdir "$scratch/from-package" "$scratch/from-build"
(cd "$scratch/from-package" && "$scratch/root/usr/bin/dunmarrow" "$packaged_doc/examples/example.dat") ||
  fail "the packaged program failed on the packaged example archive"
"$build/examples/make_example_archive" "$scratch/example.dat"
(cd "$scratch/from-build" && "$build/dunmarrow" ../example.dat)
diff -r "$scratch/from-package" "$scratch/from-build" >/dev/null ||
  fail "the packaged program unpacked the example archive differently from the build's"
[ -f "$scratch/from-package/dxt1_gradient.dds" ] || fail "the packaged program converted no texture"
listed=$(cd "$scratch/from-build" && "$scratch/root/usr/bin/dunmarrow-list" "$packaged_doc/examples/example.dat") ||
  fail "the packaged lister failed on the packaged example archive"
[ "$(sort <<<"$listed")" = "$(cd "$scratch/from-build" && find . -type f | sed 's|^\./||' | sort)" ] ||
  fail "the packaged lister does not list what the program unpacked:"$'\n'"$listed"
(cd "$scratch/from-build" && "$scratch/root/usr/bin/dunmarrow-pack" --like "$packaged_doc/examples/example.dat" \
  ../repacked.dat .) || fail "the packaged packer failed on the unpacked example archive"
mkdir "$scratch/from-repacked"
(cd "$scratch/from-repacked" && "$scratch/root/usr/bin/dunmarrow" ../repacked.dat) ||
  fail "the packaged program failed on the archive the packaged packer made"
diff -r "$scratch/from-repacked" "$scratch/from-build" >/dev/null ||
  fail "the archive the packaged packer made unpacks into other files than the example's"

# The Windows zip.
if [ -n "$windows_build" ]; then
  output=$(cd "$windows_build" && cpack 2>&1) || fail "cpack failed:"$'\n'"$output"
  zip="$windows_build/dunmarrow-${version}-windows-x64.zip"
  [ -f "$zip" ] || fail "cpack did not make $(basename "$zip")"
  folder="dunmarrow-${version}-windows"
  listing=$(cmake -E tar tf "$zip" | sed 's|/$||' | grep -vx "$folder" | sort | tr '\n' ' ')
  [ "$listing" = "$folder/LICENSE.txt $folder/NOTICES.txt $folder/README.txt $folder/dunmarrow-list.exe $folder/dunmarrow-pack.exe $folder/dunmarrow.exe " ] ||
    fail "the zip holds: $listing"
  mkdir "$scratch/zip" && (cd "$scratch/zip" && cmake -E tar xf "$zip")
  unpacked="$scratch/zip/$folder"
  for program in dunmarrow.exe dunmarrow-list.exe dunmarrow-pack.exe; do
    [ "$(head -c 2 "$unpacked/$program")" = "MZ" ] || fail "$program is no Windows program"
  done
  for text in README.txt LICENSE.txt NOTICES.txt; do
    lines=$(wc -l <"$unpacked/$text")
    crlf_lines=$(grep -c $'\r$' "$unpacked/$text" || true)
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf_lines" ] && [ "$(tail -c 1 "$unpacked/$text")" = "" ] ||
      fail "$text has lines that do not end in CR LF ($crlf_lines of $lines do)"
  done
  [ "$(licence_terms <"$unpacked/LICENSE.txt")" = "$licence" ] || fail "LICENSE.txt is not the licence of LICENSE"
  for library in mingw-w64 winpthreads zlib libgcc; do
    grep -q "$library" "$unpacked/NOTICES.txt" || fail "NOTICES.txt has no notice for $library"
  done

  # What a cmd script sees, under Wine (in the prefix of test-windows.sh).
  wine=""
  for candidate in wine64 /usr/lib/wine/wine64 /usr/lib64/wine/wine64 wine; do
    if command -v "$candidate" >/dev/null 2>&1; then wine=$(command -v "$candidate"); break; fi
  done
  [ -n "$wine" ] || fail "wine64 is missing; install it with: apt-get install -y wine64"
  export WINEPREFIX="$windows_build/wine-prefix" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d" WINELOADER="$wine"
  [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init >/dev/null 2>&1
  cp "$windows_build/crash_probe.exe" "$unpacked/"
  printf '%s\r\n' '@echo off' 'dunmarrow.exe' 'echo ERRORLEVEL=%ERRORLEVEL%' \
    'if errorlevel 1 (echo errorlevel-1-sees-it) else (echo errorlevel-1-misses-it)' \
    'if %ERRORLEVEL% NEQ 0 (echo NEQ-0-sees-it) else (echo NEQ-0-misses-it)' \
    'crash_probe.exe bad-read 2>nul' 'echo ERRORLEVEL=%ERRORLEVEL%' 'exit /b 0' >"$unpacked/statuses.bat"
  seen=$(cd "$unpacked" && "$wine" cmd /c statuses.bat 2>"$scratch/usage.txt" | tr -d '\r')
  expected=$'ERRORLEVEL=-1\nerrorlevel-1-misses-it\nNEQ-0-sees-it\nERRORLEVEL=-2'
  [ "$seen" = "$expected" ] || fail "under Wine's cmd a script sees:"$'\n'"$seen"$'\n'"not:"$'\n'"$expected"
  # README.txt shows the usage lines as the program prints them: the banner,
  # an empty line, the usage line (with its path as an example).
  printed=$(tr -d '\r' <"$scratch/usage.txt")
  banner=$(head -n 1 <<<"$printed")
  [ "$(sed -n 2p <<<"$printed")" = "" ] && [[ "$(sed -n 3p <<<"$printed")" == "usage: "*"dunmarrow.exe <input.dat>" ]] ||
    fail "dunmarrow.exe printed no banner, empty line and usage line:"$'\n'"$printed"
  readme=$(tr -d '\r' <"$unpacked/README.txt")
  grep -A 2 -xF "    $banner" <<<"$readme" | sed -n 2,3p | tr '\n' '|' |
    grep -qx '|    usage: .*dunmarrow.exe <input.dat>|' ||
    fail "README.txt does not show the usage lines as dunmarrow.exe prints them ($banner)"
fi
echo "test-package: manual page, install, Debian package${windows_build:+ and Windows zip} passed"
