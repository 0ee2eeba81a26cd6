#!/usr/bin/env bash
# Where a run stops on a nearly full ext4 disk, on one processor against
# all, over many points the disk can be filled to: for each point a fresh
# 24 MiB ext4 image (mkfs.ext4, mounted through a loop device: run as
# root) is filled until that many 4 KiB pages are free, the program unpacks
# ARCHIVE into it, and the line it ended with and the number of files it
# left are taken. Each point runs the program on one processor and on all,
# then twice more on one (how often one-processor runs differ themselves);
# the points where one and all differ are printed, then both counts.
#   bench/full_disk_scan.sh PROGRAM ARCHIVE FROM TO [STEP] [journal|no-journal]
# Without ARCHIVE's file, the archive is made there first with
# dunmarrow-pack (PACKER, default the one on PATH): 150 stored files of
# 70,000 bytes with names of 250 bytes, which grow the folder fast.
set -euo pipefail
program="$1" archive="$2" from="$3" to="$4" step="${5:-5}" journal="${6:-no-journal}"
work=$(mktemp -d)
mnt="$work/mnt"
mkdir "$mnt"
trap 'umount "$mnt" 2>/dev/null || true; rm -rf "$work"' EXIT
if [ ! -f "$archive" ]; then
  mkdir "$work/files"
  name=s$(printf 'n%.0s' $(seq 245))
  for i in $(seq -w 0 149); do head -c 70000 /dev/urandom > "$work/files/$name$((10#$i + 10000))"; done
  (cd "$work/files" && "${PACKER:-dunmarrow-pack}" --level 0 "$(realpath -m "$archive")" $(ls | sort))
  rm -rf "$work/files"
fi
archive=$(realpath "$archive")
features=()
[ "$journal" = journal ] || features=(-O ^has_journal)
run() {  # free-pages processors -> "line files"
  umount "$mnt" 2>/dev/null || true
  rm -f "$work/disk.img"
  truncate -s 24M "$work/disk.img"
  mkfs.ext4 -q -F "${features[@]}" "$work/disk.img"
  mount -o loop "$work/disk.img" "$mnt"
  mkdir "$mnt/out"
  # The filler takes every page it can, then gives back as many as asked.
  dd if=/dev/zero of="$mnt/filler" bs=256k status=none 2>/dev/null || true
  dd if=/dev/zero of="$mnt/filler" bs=4k oflag=append conv=notrunc status=none 2>/dev/null || true
  local size
  size=$(stat -c %s "$mnt/filler")
  truncate -s $((size - $1 * 4096)) "$mnt/filler"
  sync -f "$mnt/filler"
  local line
  line=$(cd "$mnt/out" && taskset -c "$2" "$program" "$archive" 2>&1 >/dev/null | head -c 400 || true)
  echo "${line//$'\n'/ } files $(ls "$mnt/out" | wc -l)" | sed 's/nnnnnnnnnn*/N/g'
}
all=$(taskset -pc $$ | sed 's/.*: //')
first=${all%%[,-]*}
points=0 apart=0 one_apart=0
for ((free = from; free <= to; free += step)); do
  one=$(run "$free" "$first")
  many=$(run "$free" "$all")
  again=$(run "$free" "$first")
  points=$((points + 1))
  if [ "$one" != "$many" ]; then apart=$((apart + 1)); echo "$free pages: one [$one] all [$many]"; fi
  [ "$one" = "$again" ] || one_apart=$((one_apart + 1))
done
echo "$apart of $points points differ, one processor against all"
echo "$one_apart of $points points differ, one processor against itself"
