#!/usr/bin/env bash
# The built-in ZIP compressor against Info-ZIP "zip -r" at the same level on the same tree:
# 3,000 small text-like files (source code, logs) plus 64 MiB of mixed large files.
# Usage: bench/zip/run.sh [BUILD_DIR]   (build the zip_tree target first)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${1:-$repo/build}
bin=$build/bin/zip_tree
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree"
/usr/bin/python3 - "$work/tree" <<'PY'
import os, sys, random
random.seed(11)
base = sys.argv[1]
words = [w.strip() for w in open("/usr/share/dict/words")] if os.path.exists("/usr/share/dict/words") \
    else ["alpha", "beta", "gamma", "delta", "return", "static", "const", "value", "index", "folder"]
for i in range(3000):
    d = os.path.join(base, "dir%02d" % (i // 100), "sub%d" % (i % 3))
    os.makedirs(d, exist_ok=True)
    n = random.randint(200, 12000)
    text = []
    while sum(map(len, text)) < n:
        text.append(" ".join(random.choice(words) for _ in range(random.randint(3, 12))) + ";\n")
    with open(os.path.join(d, "file%04d.txt" % i), "w") as f:
        f.write("".join(text))
os.makedirs(os.path.join(base, "big"), exist_ok=True)
with open(os.path.join(base, "big", "random.bin"), "wb") as f:
    f.write(os.urandom(32 << 20))
with open(os.path.join(base, "big", "log.txt"), "w") as f:
    for i in range(600000):
        f.write("2026-12-14 06:%02d:%02d INFO worker %d copied file%05d.dat (%d bytes)\n"
                % (i // 60 % 60, i % 60, i % 7, i % 50000, random.randint(1, 1 << 20)))
PY
du -sh "$work/tree"

for level in 1 6 9; do
  hyperfine --warmup 1 --runs 3 \
    --prepare "rm -f $work/ours.zip $work/infozip.zip" \
    -n "built-in level $level" "$bin $work/tree $work/ours.zip $level" \
    -n "zip -r -$level" "cd $work/tree && zip -q -r -$level $work/infozip.zip ."
  "$bin" "$work/tree" "$work/ours.zip" "$level"
  (cd "$work/tree" && rm -f "$work/infozip.zip" && zip -q -r -"$level" "$work/infozip.zip" .)
  echo "level $level sizes: built-in $(stat -c %s "$work/ours.zip") bytes, zip -r $(stat -c %s "$work/infozip.zip") bytes"
done
