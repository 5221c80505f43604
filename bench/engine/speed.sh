#!/usr/bin/env bash
# Scan speed of the engine from the page cache: a 384 MiB image (FAT32 with real files, or pass
# another image), timed with hyperfine: file-system walk + cluster search over the whole drive.
#   bench/engine/speed.sh [BUILD_DIR] [IMAGE]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build-engine}
IMAGE=${2:-}
if [ -z "$IMAGE" ]; then
  WORK=$(mktemp -d /tmp/engine-speed-XXXXXX)
  IMAGE=$WORK/fat.img
  /usr/bin/python3 tests/recovery/engine/make_image.py --fs fat --out "$IMAGE" --manifest "$WORK/m.json" \
    --work "$WORK/w" --files 300 --size-mib 384 --real
fi
cat "$IMAGE" > /dev/null # into the page cache
hyperfine --warmup 1 --runs 5 \
  "$BUILD/bin/engine_scan $IMAGE --all --threads 2" \
  "$BUILD/bin/engine_scan $IMAGE --threads 2" \
  "$BUILD/bin/engine_scan $IMAGE --all --threads 1"
