#!/usr/bin/env bash
# Times a headless run over a 64 MiB FAT image with 2000 deleted files (file-system scan, cluster
# scan and recovery of everything). Usage: bench/recovery-lists/headless.sh [build dir]
set -euo pipefail
BUILD=${1:-build}
BIN=$(cd "$BUILD/bin" && pwd)/thimbleshorepro
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/files"
python3 -c "
for i in range(2000): open('$WORK/files/f%04d.txt'%i,'w').write(('line %d\n'%i)*(i%50+1))"
truncate -s 64M "$WORK/card.img"
mkfs.vfat "$WORK/card.img" >/dev/null
mmd -i "$WORK/card.img" ::d
mcopy -i "$WORK/card.img" "$WORK"/files/* ::d/
mdel -i "$WORK/card.img" '::d/*'
export ZELVANTO_REGISTRY="$WORK/registry.db"
hyperfine --warmup 1 --runs 5 --prepare "rm -rf $WORK/out" \
  "$BIN --headless --image $WORK/card.img --target $WORK/out --all-types"
