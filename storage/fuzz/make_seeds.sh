#!/bin/sh
# Builds small card images for the fuzzer's seed corpus: partition tables
# with primary, extended and logical entries, ext2 block maps and ext4
# extents, the camera's folders.
set -e
# mke2fs and sfdisk live in sbin, which an ordinary user's PATH may lack.
PATH="$PATH:/usr/sbin:/sbin"
export PATH
out="$1"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/tree/mov/normal" "$tmp/tree/mov/event" "$tmp/tree/cfg"
printf 'recording' > "$tmp/tree/mov/normal/a.mp4"
head -c 3000 /dev/zero | tr '\0' 'x' > "$tmp/tree/mov/event/b.mov"
printf '[bbox]\nkey=1\n' > "$tmp/tree/cfg/bbox.cfg"
printf '[bbox]\n' > "$tmp/tree/cfg/bbox.ini"

card="$tmp/card.img"
truncate -s 200k "$card"
printf 'start=2, size=128, type=83\nstart=130, size=270, type=5\nstart=132, size=66, type=83\nstart=200, size=200, type=83\n' |
  sfdisk -q "$card"
mke2fs -q -F -t ext4 -b 1024 -N 32 -O extent,^has_journal,^flex_bg,^resize_inode,^metadata_csum,^64bit \
  -E offset=1024 -d "$tmp/tree" "$card" 64k
mke2fs -q -F -t ext2 -b 1024 -N 32 -O none,filetype -E offset=$((200 * 512)) -d "$tmp/tree" "$card" 100k
cp "$card" "$out/card_ext4_logical.img"

whole="$tmp/whole.img"
truncate -s 64k "$whole"
mke2fs -q -F -t ext2 -b 1024 -N 32 -O none,filetype -d "$tmp/tree" "$whole" 64k
cp "$whole" "$out/whole_ext2.img"
