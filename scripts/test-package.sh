#!/usr/bin/env bash
# Checks what a user installs, in well under a minute:
# - no make target but demo, test and deps installs a package: with one
#   missing, each of the others names it and the command that installs it
#   in one line, and stops before apt-get, before configuring anything;
#   sh scripts/demo.sh and sh scripts/test.sh, where make is missing,
#   install it and then run make demo and make test; while another package
#   manager holds apt's or dpkg's lock, install-deps.sh waits for it and
#   says so;
# - the manual pages render without a single groff warning, and at 80
#   columns (man, col -b) split no word at a hyphen of their own making;
#   dunmarrow(1) keeps the crash line whole; every page is dated by the
#   last commit, or without git by packaging/debian/changelog's top entry,
#   or by SOURCE_DATE_EPOCH (tried with a month not the commit's);
# - scripts/install.sh lays out bin/, share/man/man1/ and
#   share/doc/dunmarrow/ with the licence and the example archive; the
#   installed README has none of the source tree's parts and links only
#   files installed beside it; the record says where each file went,
#   DESTDIR included; scripts/uninstall.sh (and make uninstall with
#   DESTDIR) removes all of it again from the record, with the folders the
#   install created, and nothing else: not what lies outside its prefix and
#   DESTDIR, not the folders and files that were there before; with no
#   record it says so and fails;
# - the Debian package is named for the project's version, depends on the
#   zlib and libdeflate runtime packages (and libspng's and libsquish's
#   where the packer links them dynamically), carries the
#   licence of LICENSE in its copyright file, its README compressed and the
#   example archive, and
#   draws no lintian tag at all, down to the pedantic and experimental ones;
#   the program unpacked from it (dpkg -x into a scratch root) unpacks the
#   packaged example archive, its folders made first by the README's
#   recipe, exactly as the build's own program does, and
#   the lister unpacked from it lists exactly those files, and the packer
#   unpacked from it packs them into an archive that unpacks into them again;
# - the Windows zip, when a Windows build is named, unpacks into its one
#   folder dunmarrow-VERSION-windows with dunmarrow.exe, dunmarrow-list.exe,
#   dunmarrow-pack.exe, README.txt, LICENSE.txt (the licence of LICENSE),
#   NOTICES.txt (with the licences of the libraries built from Debian's
#   source packages as their sources have them) and the example archive;
#   every text has CR LF line ends;
#   README.txt names no document the zip lacks, its commands for trying
#   the example archive, run as they stand under Wine's cmd, unpack it as
#   the Linux program does, and it shows the usage lines as the program
#   prints them; and under Wine's cmd a failed run, a crash and a run that
#   warned give the ERRORLEVEL the READMEs promise (-1, -2, -1), which
#   `if %ERRORLEVEL% NEQ 0` catches and `if errorlevel 1` does not.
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

# With a package missing, the targets that build, install or package name
# it and stop before apt-get (a stand-in on PATH that records its calls)
# and before CMake; the three that install call apt-get for it.
mkdir "$scratch/bin"
printf '#!/bin/sh\necho "$*" >>"%s/apt-calls"\ncase " $* " in *" update "*) exit 0 ;; esac\nexit 1\n' \
  "$scratch" >"$scratch/bin/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$scratch/bin/sudo"
chmod +x "$scratch/bin/apt-get" "$scratch/bin/sudo"
missing=no-such-package-dunmarrow-needs
for target in build install package windows package-windows build-sanitized build-tsan \
  test-windows test-builds test-package test-reproducible fuzz-ci bench bench-chart docs-pictures deps demo test; do
  rm -f "$scratch/apt-calls"
  status=0
  said=$(PATH="$scratch/bin:$PATH" INSTALL_DEPS_ALSO=$missing make --no-print-directory -C "$source_dir" \
    "$target" BUILD="$scratch/never-built" WINDOWS_BUILD="$scratch/never-built-windows" \
    RELEASE_BUILD="$scratch/never-built-release" CLANG_BUILD="$scratch/never-built-clang" \
    PREFIX="$scratch/never-installed" 2>&1 >/dev/null) || status=$?
  [ "$status" -ne 0 ] || fail "make $target went on with $missing missing"
  case $target in
    deps | demo | test)
      grep -q "install -y .*$missing" "$scratch/apt-calls" 2>/dev/null ||
        fail "make $target did not install the missing package: $said" ;;
    *)
      [ ! -e "$scratch/apt-calls" ] || fail "make $target ran apt-get: $(cat "$scratch/apt-calls")"
      [ "$(grep -c "^Missing Debian packages: .*$missing.*; install them with: scripts/install-deps.sh " <<<"$said")" = 1 ] ||
        fail "make $target did not name the missing package in one line:"$'\n'"$said" ;;
  esac
  [ -z "$(find "$scratch" -maxdepth 1 -name 'never-*')" ] ||
    fail "make $target went on to build or install with $missing missing"
done

# The README's first two commands, sh scripts/demo.sh and sh scripts/test.sh,
# on a machine with nothing but the shell: in a PATH of everything but
# make, where dpkg knows no make until a stand-in apt-get installs a
# stand-in make (each records what it is asked), each installs make with
# the build's packages, then runs its make target with the arguments; where
# make is, each goes straight to it.
mkdir "$scratch/fresh-bin" "$scratch/fresh"
[ -L /bin ] || ln -s /bin/* "$scratch/fresh-bin/"
ln -sf /usr/bin/* "$scratch/fresh-bin/"
real_dpkg_query=$(command -v dpkg-query)
rm -f "$scratch/fresh-bin/make" "$scratch/fresh-bin/apt-get" "$scratch/fresh-bin/dpkg-query" "$scratch/fresh-bin/sudo"
cp "$scratch/bin/sudo" "$scratch/fresh-bin/sudo"
printf '#!/bin/sh\necho "make $*" >>"%s/fresh/calls"\n' "$scratch" >"$scratch/fresh/make"
cat >"$scratch/fresh-bin/dpkg-query" <<END
#!/bin/sh
[ "\$3" = make ] && [ ! -e "$scratch/fresh-bin/make" ] && exit 1
exec "$real_dpkg_query" "\$@"
END
cat >"$scratch/fresh-bin/apt-get" <<END
#!/bin/sh
echo "apt-get \$*" >>"$scratch/fresh/calls"
case " \$* " in
  *" install "*" make "*) cp "$scratch/fresh/make" "$scratch/fresh-bin/make" ;;
esac
END
chmod +x "$scratch/fresh/make" "$scratch/fresh-bin/dpkg-query" "$scratch/fresh-bin/apt-get"
for target in demo test; do
  for machine in fresh with-make; do
    rm -f "$scratch/fresh/calls"
    [ "$machine" = with-make ] || rm -f "$scratch/fresh-bin/make"
    PATH="$scratch/fresh-bin" INSTALL_DEPS_LOCK_TIMEOUT=60 sh "$source_dir/scripts/$target.sh" \
      BUILD="$scratch/never-built" JOBS=3 >/dev/null 2>&1 || fail "sh scripts/$target.sh failed on a machine $machine"
    expected="make $target BUILD=$scratch/never-built JOBS=3"
    [ "$machine" = with-make ] || expected="apt-get -o DPkg::Lock::Timeout=60 update
apt-get -o DPkg::Lock::Timeout=60 install -y make
$expected"
    [ "$(cat "$scratch/fresh/calls")" = "$expected" ] ||
      fail "sh scripts/$target.sh on a machine $machine ran:"$'\n'"$(cat "$scratch/fresh/calls")"$'\n'"not:"$'\n'"$expected"
  done
done

# Another package manager at work: install-deps.sh waits for its locks and
# says so. A stand-in apt-get finds the lists' lock held on the first two
# updates; then the real apt-get installs, on a copy of dpkg's state whose
# lock another process holds for a few seconds more, and gets as far as
# the missing package once it is let go.
real_apt_get=$(command -v apt-get)
mkdir "$scratch/busy-bin" "$scratch/dpkg"
cp /var/lib/dpkg/status "$scratch/dpkg/status"
cat >"$scratch/busy-bin/apt-get" <<END
#!/bin/sh
case " \$* " in
  *" update "*)
    echo x >>"$scratch/updates"
    [ "\$(wc -l <"$scratch/updates")" -gt 2 ] && exit 0
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    exit 100 ;;
esac
exec "$real_apt_get" -o Dir::State::status="$scratch/dpkg/status" "\$@"
END
cp "$scratch/bin/sudo" "$scratch/busy-bin/sudo"
chmod +x "$scratch/busy-bin/apt-get"
perl -e 'use Fcntl; open(my $f, ">>", $ARGV[0]) or die; my $l = pack("s s x4 q q i x4", F_WRLCK, 0, 0, 0, 0);
  fcntl($f, F_SETLKW, $l) or die; sleep 5' "$scratch/dpkg/lock-frontend" &
holder=$!
status=0
said=$(PATH="$scratch/busy-bin:$PATH" INSTALL_DEPS_ALSO=$missing INSTALL_DEPS_LOCK_TIMEOUT=30 \
  bash "$source_dir/scripts/install-deps.sh" build 2>&1) || status=$?
wait "$holder" || true
[ "$(grep -c '^Waiting for another package manager to finish, up to 30 s: Could not get lock /var/lib/apt/lists/lock' <<<"$said")" = 1 ] &&
  grep -q "^Waiting for cache lock: Could not get lock $scratch/dpkg/lock-frontend" <<<"$said" &&
  grep -q "^E: Unable to locate package $missing" <<<"$said" && [ "$status" -ne 0 ] ||
  fail "install-deps.sh did not wait for the package manager's locks, saying so (status $status):"$'\n'"$said"

# Every manual page is dated by the date the packages carry, which comes
# from the last commit in a git checkout (unless SOURCE_DATE_EPOCH was set),
# and from the changelog's top entry in a tree without git, which also
# configures without GoogleTest when the tests are not asked for.
epoch=$(sed -n 's/^DUNMARROW_SOURCE_DATE_EPOCH:INTERNAL=//p' "$build/CMakeCache.txt")
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && [ -e "$source_dir/.git" ]; then
  [ "$epoch" = "$(git -C "$source_dir" log -1 --format=%ct)" ] ||
    fail "the build is dated $epoch, not by the last commit (configure it again)"
fi
# Every page (one docs/PROGRAM.1.in each) carries its build's date: here
# the commit's; below the changelog's, and that of a SOURCE_DATE_EPOCH two
# months before the commit, a month in which no page with a date of its
# own passes.
pages_dated() {
  local folder=$1 month=$2 source page
  for source in "$source_dir"/docs/*.1.in; do
    page="$folder/$(basename "$source" .in)"
    [ "$(sed -n '1s/^\.TH [^ ]* 1 "\([^"]*\)".*/\1/p' "$page")" = "$month" ] ||
      fail "$(basename "$page") is not dated $month, as its build is ($3): $(head -n 1 "$page")"
  done
}
pages_dated "$build" "$(date -u -d "@$epoch" '+%B %Y')" "by the last commit or SOURCE_DATE_EPOCH"
mkdir "$scratch/no-git"
tar -C "$source_dir" --exclude=./.git --exclude='./build*' --exclude=./demo --exclude='./fuzz-build*' \
  --exclude='./bench-*' -cf - . | tar -C "$scratch/no-git" -xf -
cmake -S "$scratch/no-git" -B "$scratch/no-git/build" -G Ninja -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
changelog_date=$(grep -m 1 '^ -- ' "$source_dir/packaging/debian/changelog" | sed 's/^ -- .*  //')
[ "$(sed -n 's/^DUNMARROW_SOURCE_DATE_EPOCH:INTERNAL=//p' "$scratch/no-git/build/CMakeCache.txt")" = \
  "$(date -u -d "$changelog_date" +%s)" ] || fail "a tree without git is not dated by the changelog ($changelog_date)"
pages_dated "$scratch/no-git/build" "$(date -u -d "$changelog_date" '+%B %Y')" "a tree without git, by the changelog"
earlier=$((epoch - 62 * 86400))
SOURCE_DATE_EPOCH=$earlier cmake -S "$scratch/no-git" -B "$scratch/no-git/dated" -G Ninja -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
pages_dated "$scratch/no-git/dated" "$(date -u -d "@$earlier" '+%B %Y')" "by SOURCE_DATE_EPOCH"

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

# The plain install under a new prefix, and its removal; one under another
# prefix, and one under that prefix again with DESTDIR in front, into a
# DESTDIR that has folders and a file of its own on the way.
record="$build/installed_files.txt"
DESTDIR= bash "$source_dir/scripts/install.sh" "$build" "$scratch/other" >/dev/null
DESTDIR= bash "$source_dir/scripts/install.sh" "$build" "$scratch/prefix" >/dev/null
staged="$scratch/dest$scratch/other"
mkdir -p "$staged/bin" "$scratch/dest/usr/share"
echo mine >"$staged/bin/mine"
dest_before=$(find "$scratch/dest" | sort)
DESTDIR="$scratch/dest" bash "$source_dir/scripts/install.sh" "$build" "$scratch/other" >/dev/null
[ -x "$staged/bin/dunmarrow" ] && [ -f "$staged/share/doc/dunmarrow/examples/example.dat" ] ||
  fail "scripts/install.sh with DESTDIR did not install under DESTDIR"
grep -qx "$staged/bin/dunmarrow" "$record" || fail "the install's record does not say that it went under DESTDIR"
doc="$scratch/prefix/share/doc/dunmarrow"
for file in bin/dunmarrow bin/dunmarrow-list bin/dunmarrow-pack share/man/man1/dunmarrow.1 \
  share/man/man1/dunmarrow-list.1 share/man/man1/dunmarrow-pack.1 \
  share/doc/dunmarrow/README.md \
  share/doc/dunmarrow/copyright share/doc/dunmarrow/examples/example.dat \
  share/bash-completion/completions/dunmarrow share/bash-completion/completions/dunmarrow-list \
  share/bash-completion/completions/dunmarrow-pack; do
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
# The record survives the installs that cpack makes into its own folders.
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack failed"
DESTDIR= bash "$source_dir/scripts/uninstall.sh" "$build" "$scratch/prefix" >/dev/null
# The install created the prefix itself, and every folder in it.
[ ! -e "$scratch/prefix" ] || fail "scripts/uninstall.sh left:"$'\n'"$(find "$scratch/prefix")"
[ -x "$scratch/other/bin/dunmarrow" ] && grep -qx "$scratch/other/bin/dunmarrow" "$record" ||
  fail "scripts/uninstall.sh removed, or forgot, the install under another prefix"
# make uninstall with DESTDIR, as the README has it: exactly what that
# install wrote and created goes.
said=$(make --no-print-directory -C "$source_dir" uninstall BUILD="$build" DESTDIR="$scratch/dest" \
  PREFIX="$scratch/other" 2>&1) || fail "make uninstall with DESTDIR failed:"$'\n'"$said"
grep -qx "Removed $staged/bin/dunmarrow" <<<"$said" || fail "make uninstall with DESTDIR said:"$'\n'"$said"
[ "$(find "$scratch/dest" | sort)" = "$dest_before" ] ||
  fail "make uninstall with DESTDIR left or removed:"$'\n'"$(diff <(echo "$dest_before") <(find "$scratch/dest" | sort))"
[ -x "$scratch/other/bin/dunmarrow" ] || fail "make uninstall with DESTDIR removed the install without it"
DESTDIR= bash "$source_dir/scripts/uninstall.sh" "$build" "$scratch/other" >/dev/null
[ ! -e "$scratch/other" ] || fail "scripts/uninstall.sh left of the second install:"$'\n'"$(find "$scratch/other")"
[ "$(find "$scratch/dest" | sort)" = "$dest_before" ] || fail "scripts/uninstall.sh without DESTDIR changed DESTDIR"
said=$(DESTDIR= bash "$source_dir/scripts/uninstall.sh" "$build" "$scratch/other" 2>&1)
[ "$said" = "Nothing of dunmarrow is installed under $scratch/other" ] ||
  fail "a second scripts/uninstall.sh said: $said"
mkdir "$scratch/unrecorded"
status=0
said=$(DESTDIR= bash "$source_dir/scripts/uninstall.sh" "$scratch/unrecorded" "$scratch/prefix" 2>&1) || status=$?
[ "$status" -ne 0 ] && [ "$said" = "Nothing removed: no install is recorded in $scratch/unrecorded/installed_files.txt (make install writes it)" ] ||
  fail "scripts/uninstall.sh without a record said (status $status): $said"

# The Debian package.
output=$(cd "$build" && umask 022 && cpack -G DEB 2>&1) || fail "cpack failed:"$'\n'"$output"
deb="$build/dunmarrow_${version}_amd64.deb"
[ -f "$deb" ] || fail "cpack did not make $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
# The packer's picture libraries are runtime packages too, where it links
# them dynamically (a static build of either needs none).
runtimes="zlib1g libdeflate0"
needed=$(readelf -d "$build/dunmarrow-pack")
[[ "$needed" == *"[libspng.so."* ]] && runtimes+=" libspng0"
[[ "$needed" == *"[libsquish.so."* ]] && runtimes+=" libsquish0"
for runtime in $runtimes; do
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
# Bash completion where Debian's bash-completion loads it, one file a
# command.
for program in dunmarrow dunmarrow-list dunmarrow-pack; do
  [ -f "$scratch/root/usr/share/bash-completion/completions/$program" ] ||
    fail "the package has no bash completion for $program in /usr/share/bash-completion/completions"
done
zcat "$packaged_doc/changelog.gz" | head -n 1 | grep -q "^dunmarrow ($version) " ||
  fail "packaging/debian/changelog has no entry for version $version on top"
[ "$(licence_terms <"$packaged_doc/copyright")" = "$licence" ] ||
  fail "the package's copyright file does not carry the licence of LICENSE"
grep -qx 'License: Expat' "$packaged_doc/copyright" || fail "the copyright file names no Expat (MIT) licence"
[ -f "$packaged_doc/README.md.gz" ] && [ ! -e "$packaged_doc/README.md" ] ||
  fail "the package's README is not compressed"
cmp -s <(zcat "$packaged_doc/README.md.gz") "$build/README.md" || fail "the package's README is not the installed one"
# Each unpack of an archive with folders creates them first, as the
# README's recipe does, with the lister of the same build.
unpack_with_folders() { # FOLDER BIN ARCHIVE
  mkdir "$1"
  (cd "$1" && "$2/dunmarrow-list" --folders -0 "$3" | xargs -0r mkdir -p -- && "$2/dunmarrow" "$3")
}
unpack_with_folders "$scratch/from-package" "$scratch/root/usr/bin" "$packaged_doc/examples/example.dat" ||
  fail "the packaged programs failed on the packaged example archive"
"$build/examples/make_example_archive" "$scratch/example.dat"
unpack_with_folders "$scratch/from-build" "$build" ../example.dat
diff -r "$scratch/from-package" "$scratch/from-build" >/dev/null ||
  fail "the packaged program unpacked the example archive differently from the build's"
[ -f "$scratch/from-package/tex/dxt1_gradient.dds" ] || fail "the packaged program converted no texture"
[ -n "$(find "$scratch/from-package" -mindepth 1 -type d)" ] || fail "the example archive has no folders"
listed=$(cd "$scratch/from-build" && "$scratch/root/usr/bin/dunmarrow-list" "$packaged_doc/examples/example.dat") ||
  fail "the packaged lister failed on the packaged example archive"
[ "$(sort <<<"$listed")" = "$(cd "$scratch/from-build" && find . -type f | sed 's|^\./||' | sort)" ] ||
  fail "the packaged lister does not list what the program unpacked:"$'\n'"$listed"
(cd "$scratch/from-build" && "$scratch/root/usr/bin/dunmarrow-pack" --like "$packaged_doc/examples/example.dat" \
  ../repacked.dat .) || fail "the packaged packer failed on the unpacked example archive"
unpack_with_folders "$scratch/from-repacked" "$scratch/root/usr/bin" ../repacked.dat ||
  fail "the packaged program failed on the archive the packaged packer made"
diff -r "$scratch/from-repacked" "$scratch/from-build" >/dev/null ||
  fail "the archive the packaged packer made unpacks into other files than the example's"

# The Windows zip.
if [ -n "$windows_build" ]; then
  output=$(bash "$source_dir/scripts/windows-zip.sh" "$windows_build" 2>&1) ||
    fail "scripts/windows-zip.sh failed:"$'\n'"$output"
  zip="$windows_build/dunmarrow-${version}-windows-x64.zip"
  [ -f "$zip" ] || fail "scripts/windows-zip.sh did not make $(basename "$zip")"
  folder="dunmarrow-${version}-windows"
  listing=$(cmake -E tar tf "$zip" | sed 's|/$||' | grep -vx "$folder" | sort | tr '\n' ' ')
  [ "$listing" = "$folder/LICENSE.txt $folder/NOTICES.txt $folder/README.txt $folder/dunmarrow-list.exe $folder/dunmarrow-pack.exe $folder/dunmarrow.exe $folder/example.dat " ] ||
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
  for library in mingw-w64 winpthreads zlib libspng libsquish libgcc; do
    grep -q "$library" "$unpacked/NOTICES.txt" || fail "NOTICES.txt has no notice for $library"
  done
  # The licences of the libraries built from Debian's source packages, as
  # those sources have them, are in NOTICES.txt word for word.
  words() { tr -s ' \t\r\n' '    ' | sed 's/^ //; s/ $//'; }
  notices_words=$(words <"$unpacked/NOTICES.txt")
  for licence_file in "$windows_build"/debian-libraries/licenses/libspng.txt \
    "$windows_build"/debian-libraries/licenses/libsquish.txt; do
    [ -f "$licence_file" ] || fail "$licence_file is missing (make windows builds it)"
    [[ "$notices_words" == *"$(words <"$licence_file")"* ]] ||
      fail "NOTICES.txt does not carry $(basename "$licence_file" .txt)'s licence as its source has it"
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
  readme=$(tr -d '\r' <"$unpacked/README.txt")
  # The documents README.txt sends the reader to are in the zip.
  for document in $(grep -oE '\b(README|LICENSE|NOTICES)\.[A-Za-z]+' <<<"$readme" | sort -u); do
    [ -f "$unpacked/$document" ] || fail "README.txt names $document, which the zip does not hold"
  done
  # README.txt's commands for trying the example archive, run as they
  # stand in a batch file (%%d for %d, as it says) beside the zip's folder,
  # give the files the Linux program unpacks and print 0.
  try_commands=$(awk '/^    mkdir try$/ { on = 1 } on && !/^    / { exit } on { sub(/^    /, ""); print }' <<<"$readme")
  [ -n "$try_commands" ] || fail "README.txt shows no commands to try the example archive with"
  { echo '@echo off'; sed 's/%d/%%d/g' <<<"$try_commands"; } | sed 's/$/\r/' >"$scratch/zip/try.bat"
  seen=$(cd "$scratch/zip" && "$wine" cmd /c try.bat 2>&1 | tr -d '\r')
  [ "$seen" = 0 ] || fail "README.txt's commands for the example archive printed:"$'\n'"$seen"
  diff -r "$scratch/zip/try" "$scratch/from-build" >/dev/null ||
    fail "README.txt's commands unpacked the zip's example archive differently from the Linux program"
  cp "$windows_build/crash_probe.exe" "$unpacked/"
  printf '%s\r\n' '@echo off' 'dunmarrow.exe' 'echo ERRORLEVEL=%ERRORLEVEL%' \
    'if errorlevel 1 (echo errorlevel-1-sees-it) else (echo errorlevel-1-misses-it)' \
    'if %ERRORLEVEL% NEQ 0 (echo NEQ-0-sees-it) else (echo NEQ-0-misses-it)' \
    'crash_probe.exe bad-read 2>nul' 'echo ERRORLEVEL=%ERRORLEVEL%' \
    'type nul > empty.dat' 'dunmarrow.exe empty.dat 2>nul' 'echo ERRORLEVEL=%ERRORLEVEL%' \
    'exit /b 0' >"$unpacked/statuses.bat"
  seen=$(cd "$unpacked" && "$wine" cmd /c statuses.bat 2>"$scratch/usage.txt" | tr -d '\r')
  expected=$'ERRORLEVEL=-1\nerrorlevel-1-misses-it\nNEQ-0-sees-it\nERRORLEVEL=-2\nERRORLEVEL=-1'
  [ "$seen" = "$expected" ] || fail "under Wine's cmd a script sees:"$'\n'"$seen"$'\n'"not:"$'\n'"$expected"
  # The code README.txt gives for a run that warned (an empty archive) is
  # the one cmd saw.
  warned_code=$(sed -n 's/^With these the run goes on with the next entry and ends with \(-*[0-9]*\):$/\1/p' <<<"$readme")
  [ "$warned_code" = "$(tail -n 1 <<<"$seen" | sed 's/^ERRORLEVEL=//')" ] ||
    fail "README.txt says a run that warned ends with ${warned_code:-(nothing)}; cmd saw $(tail -n 1 <<<"$seen")"
  # README.txt shows the usage lines as the program prints them: the banner,
  # an empty line, the usage line (with its path as an example).
  printed=$(tr -d '\r' <"$scratch/usage.txt")
  banner=$(head -n 1 <<<"$printed")
  [ "$(sed -n 2p <<<"$printed")" = "" ] && [[ "$(sed -n 3p <<<"$printed")" == "usage: "*"dunmarrow.exe <input.dat>" ]] ||
    fail "dunmarrow.exe printed no banner, empty line and usage line:"$'\n'"$printed"
  grep -A 2 -xF "    $banner" <<<"$readme" | sed -n 2,3p | tr '\n' '|' |
    grep -qx '|    usage: .*dunmarrow.exe <input.dat>|' ||
    fail "README.txt does not show the usage lines as dunmarrow.exe prints them ($banner)"
fi
echo "test-package: manual page, install, Debian package${windows_build:+ and Windows zip} passed"
