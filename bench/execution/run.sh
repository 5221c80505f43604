#!/usr/bin/env bash
# Backup runner against rsync -a and cp -a on the same generated trees:
#   1 first copy of 100,000 small files      2 first copy of a few 256 MiB files
#   3 re-run with nothing changed            4 re-run with 1% of the files changed
# Usage: bench/execution/run.sh BUILD_DIR [WORK_DIR]   (needs hyperfine, rsync, python3)
# Each group starts with an untimed run, so no tool pays for the write-back of the one before.
set -euo pipefail
BUILD=$(realpath "${1:?build dir}")
WORK=${2:-/tmp/bh-bench}
BIN="$BUILD/bin/bench_backup"
SMALL=${SMALL_FILES:-100000}
BIG=${BIG_FILES:-3}
RUNS=${RUNS:-3}
mkdir -p "$WORK"
cd "$WORK"

if [ ! -d small ]; then
  python3 - "$SMALL" <<'PY'
import os, sys, random
n = int(sys.argv[1]); random.seed(1)
for i in range(n):
    d = f"small/d{i // 100:04d}"
    if i % 100 == 0: os.makedirs(d, exist_ok=True)
    with open(f"{d}/f{i:06d}.txt", "wb") as f: f.write(os.urandom(random.randint(200, 4000)))
PY
fi
if [ ! -d big ]; then
  mkdir -p big
  for i in $(seq 1 "$BIG"); do head -c 268435456 /dev/urandom > "big/b$i.bin"; done
fi
# Touch 1% of the small files (new content and time), a different 1% each call.
cat > change1pct.sh <<'SH'
#!/usr/bin/env bash
python3 - <<'PY'
import os, random, glob
files = sorted(glob.glob("small/d*/f*.txt"))
for p in random.sample(files, max(1, len(files) // 100)):
    with open(p, "ab") as f: f.write(b"x")
PY
SH
chmod +x change1pct.sh

tools_first() { # $1 tree
  hyperfine --warmup 1 --runs "$RUNS" --export-markdown "first-$1.md" \
    --prepare "rm -rf $WORK/out-$1; sync" \
    -n backup "$BIN $WORK/$1 $WORK/out-$1 --quiet" \
    -n rsync "rsync -a $WORK/$1/ $WORK/out-$1/" \
    -n cp "cp -a $WORK/$1 $WORK/out-$1"
}
tools_rerun() { # $1 label, $2 prepare
  for t in backup rsync cp; do rm -rf "out-$t"; done
  "$BIN" "$WORK/small" "$WORK/out-backup" --quiet
  rsync -a small/ out-rsync/
  cp -a small out-cp
  hyperfine --warmup 1 --runs "$RUNS" --export-markdown "rerun-$1.md" --prepare "$2" \
    -n backup "$BIN $WORK/small $WORK/out-backup --quiet" \
    -n rsync "rsync -a $WORK/small/ $WORK/out-rsync/" \
    -n "cp -a (copies everything)" "cp -a $WORK/small/. $WORK/out-cp/"
}

tools_first small
tools_first big
tools_rerun unchanged "true"
tools_rerun changed1pct "$WORK/change1pct.sh"
echo "--- memory (first copy of the small tree) ---"
rm -rf out-mem; "$BIN" "$WORK/small" "$WORK/out-mem"
echo "--- memory (re-run, nothing changed) ---"
"$BIN" "$WORK/small" "$WORK/out-mem"
cat first-small.md first-big.md rerun-unchanged.md rerun-changed1pct.md
