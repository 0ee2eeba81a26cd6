#!/usr/bin/env bash
# The quality of the packer's DXT encoding against ImageMagick's, on real
# game art from Debian's data packages: textures of openarena-data (in its
# pak4-textures.pk3) and sprites with alpha of pingus-data, 256 to 1,024
# pixels a side. Each picture, as a PNG, is written back by dunmarrow-pack
# into a PHYR container of its size (DXT1, then DXT5) whose blocks are all
# opaque black, unpacked again with dunmarrow, and encoded by ImageMagick's convert
# (-define dds:compression=dxt1 or dxt5, no mipmaps, its default fit: its
# cluster fit took ten processor-minutes on a 256 x 256 picture without
# finishing); every result is decoded the same way (by libsquish, in
# bench/picture_quality.cpp) and its PSNR against the PNG printed: for
# DXT1 over red, green and blue of the pixels the PNG shows (alpha 128 or
# more), with the count of pixels whose one bit of alpha the result has
# wrong; for DXT5 over all four channels of every pixel. A last line says
# whether the packer's PSNR is at least ImageMagick's on every picture.
# Debian has no nvcompress (no nvidia-texture-tools in bookworm).
#   bench/quality.sh
# BENCH_OUT names the work folder (default bench-out in the work tree, the
# pictures in BENCH_OUT/quality), BENCH_BUILD the build folder (default
# bench-build).
# Needs openarena-data, pingus-data, unzip and ImageMagick:
#   apt-get install -y openarena-data pingus-data unzip imagemagick
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$root/bench-build}"
out="${BENCH_OUT:-$root/bench-out}/quality"
openarena=/usr/share/games/openarena/baseoa/pak4-textures.pk3
pingus=/usr/share/games/pingus/data/images
for need in "$openarena" "$pingus"; do
  [ -e "$need" ] || { echo "$need is missing: apt-get install -y openarena-data pingus-data" >&2; exit 1; }
done
for tool in unzip convert; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: apt-get install -y unzip imagemagick" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDUNMARROW_BENCH=ON -DDUNMARROW_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"
helper="$build/bench/picture_quality"

# Opaque textures (JPEG and TGA, two TGAs with alpha among them) and sprites
# with alpha, of several sizes and shapes; every side a multiple of 4.
openarena_pictures="textures/acc_dm3/comptop.jpg textures/acc_dm3/brwnwater.tga
  textures/acc_dm3/grass.jpg textures/acc_dm3/comp_lght.tga textures/cosmo_wall/brickwall1.tga
  textures/gothic_block/xcurve_q3dm6.jpg textures/gothic_door/xian_tourneyarch_med1b.jpg"
pingus_pictures="textures/green_tendrils.png core/menu/wood.png pingus/common/light.png
  textures/mountain.png core/menu/blackboard.png fonts/chalk-40px.png"

rm -rf "$out" && mkdir -p "$out/sources" "$out/unzipped"
# shellcheck disable=SC2086
unzip -q -o "$openarena" $openarena_pictures -d "$out/unzipped"
names=()
for picture in $openarena_pictures; do
  name="oa-$(basename "${picture%.*}")"
  convert "$out/unzipped/$picture" -strip "$out/sources/$name.png"
  names+=("$name")
done
for picture in $pingus_pictures; do
  name="pingus-$(basename "${picture%.*}")"
  convert "$pingus/$picture" -strip "$out/sources/$name.png"
  names+=("$name")
done

# The packer: the picture as BASE.png beside a container BASE.phyre of opaque black blocks,
# packed, then unpacked into a fresh folder, where BASE.dds is the result.
packer_result() {  # name kind -> the DDS's path
  local name=$1 kind=$2 size
  local work="$out/pack-$name-$kind"
  rm -rf "$work" && mkdir -p "$work/tree" "$work/unpacked"
  size=$(identify -format '%w %h' "$out/sources/$name.png")
  # shellcheck disable=SC2086
  "$helper" container "$kind" $size "$work/tree/$name.phyre"
  cp "$out/sources/$name.png" "$work/tree/$name.png"
  (cd "$work/tree" && "$build/dunmarrow-pack" ../packed.dat . >"$work/pack.log" 2>&1) ||
    { echo "dunmarrow-pack failed on $name ($kind): $(cat "$work/pack.log")" >&2; exit 1; }
  (cd "$work/unpacked" && "$build/dunmarrow" ../packed.dat) ||
    { echo "dunmarrow failed on $name ($kind)" >&2; exit 1; }
  # A container whose blocks are still black was not written back: the
  # packer took the PNG as a file of its own.
  if cmp -s "$work/tree/$name.phyre" "$work/unpacked/$name.phyre"; then
    echo "the packer did not write $name.png back into its $kind container: $(tr '\n' ' ' <"$work/pack.log")" >&2
    exit 1
  fi
  echo "$work/unpacked/$name.dds"
}

magick_result() {  # name kind -> the DDS's path
  local name=$1 kind=$2
  local result="$out/magick-$name-$kind.dds"
  convert "$out/sources/$name.png" -define "dds:compression=${kind,,}" -define dds:mipmaps=0 "$result"
  echo "$result"
}

echo "PSNR in dB against the source (DXT1: red, green, blue of the pixels shown; DXT5: all four channels),"
echo "and for DXT1 the pixels shown where the source hides them or hidden where it shows them"
echo "| picture | size | kind | dunmarrow-pack | ImageMagick | pixels of wrong transparency, dunmarrow-pack / ImageMagick |"
echo "|---|---|---|---:|---:|---:|"
behind=0
unshown=0  # DXT1 of a picture that shows no pixel: no colour to compare
for name in "${names[@]}"; do
  size=$(identify -format '%wx%h' "$out/sources/$name.png")
  for kind in DXT1 DXT5; do
    channels=rgb
    [ "$kind" = DXT1 ] || channels=rgba
    packed=$(packer_result "$name" "$kind") || exit 1
    theirs=$(magick_result "$name" "$kind") || exit 1
    wrong=""
    if [ "$kind" = DXT1 ]; then
      wrong="$("$helper" psnr "$out/sources/$name.png" "$packed" transparency) / $("$helper" psnr "$out/sources/$name.png" "$theirs" transparency)"
    fi
    ours=$("$helper" psnr "$out/sources/$name.png" "$packed" "$channels")
    theirs=$("$helper" psnr "$out/sources/$name.png" "$theirs" "$channels")
    echo "| $name | $size | $kind | $ours | $theirs | $wrong |"
    if [ "$ours" = none ]; then
      unshown=$((unshown + 1))
    else
      awk -v a="$ours" -v b="$theirs" 'BEGIN {exit !(a == "inf" || (b != "inf" && a + 0 >= b + 0))}' ||
        behind=$((behind + 1))
    fi
  done
done
compared="DXT1 and DXT5"
[ "$unshown" -eq 0 ] || compared="$compared ($unshown DXT1 without a pixel shown, not compared)"
if [ "$behind" -eq 0 ]; then
  echo "the packer's PSNR is at least ImageMagick's on every picture, $compared"
else
  echo "the packer's PSNR is below ImageMagick's in $behind of the ${#names[@]} pictures' $compared"
fi
