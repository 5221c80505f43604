#!/usr/bin/env bash
# The programs as users run them, against rsync -a and cp -a on the same trees:
# a task with default settings (log file on, skipped files logged) run by
#   brackenholdctl run ID > /dev/null
# and, for the re-run, by a running `brackenhold --headless` instance (/RUNTASKBYID= handed over).
# Trees: SMALL small files of 0.2-4 KB in folders of 100; a mixed tree (documentation and
# libraries of the installed packages); BIG files of 256 MiB.
# Prints hyperfine's tables, the ratios and the peak memory (/usr/bin/time -f %M) per source file.
# Usage: bench/execution/binaries.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
BUILD=$(realpath "${1:?build dir}")
WORK=${2:-/tmp/bh-bench-bin}
SMALL=${SMALL_FILES:-100000}
BIG=${BIG_FILES:-3}
RUNS=${RUNS:-5}
CTL="$BUILD/bin/brackenholdctl"
mkdir -p "$WORK"
cd "$WORK"
export ZELVANTO_REGISTRY="$WORK/registry.db" XDG_STATE_HOME="$WORK/state" XDG_CONFIG_HOME="$WORK/config"
export XDG_RUNTIME_DIR="$WORK/run"; mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"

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
if [ ! -d mixed ]; then
  mkdir -p mixed
  cp -a /usr/share/doc mixed/doc 2>/dev/null || true
  cp -a /usr/share/man mixed/man 2>/dev/null || true
  find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -exec cp -p {} mixed/ \; 2>/dev/null || true
fi
if [ ! -d big ]; then
  mkdir -p big
  for i in $(seq 1 "$BIG"); do head -c 268435456 /dev/urandom > "big/b$i.bin"; done
fi

task_for() { # $1 tree: prints the task's ID, made once
  local id
  id=$("$CTL" list 2>/dev/null | awk -F'\t' -v n="bench-$1" '$2 == n {print $1}' | head -n1)
  [ -n "$id" ] || id=$("$CTL" new "bench-$1" --source "$WORK/$1" --dest "$WORK/out-ours-$1")
  echo "$id"
}
ratio() { python3 -c "import json,sys; r={x['command']:x['mean'] for x in json.load(open(sys.argv[1]))['results']}; \
print('  '+', '.join(f'{k}: {v:.3f} s' for k,v in r.items())); o=r['ours']; \
print('  '+', '.join(f'ours / {k} = {o/v:.2f}' for k,v in r.items() if k!='ours'))" "$1"; }
spread() { python3 -c "import json,sys; [print(f\"  {x['command']}: runs {min(x['times']):.3f}-{max(x['times']):.3f} s\") for x in json.load(open(sys.argv[1]))['results']]" "$1"; }

for tree in small mixed big; do
  id=$(task_for "$tree")
  files=$(find "$tree" -type f | wc -l)
  echo "== $tree: $files files"
  hyperfine --runs "$RUNS" --export-json "first-$tree.json" \
    --prepare "rm -rf $WORK/out-ours-$tree $WORK/out-rsync-$tree $WORK/out-cp-$tree; sync" \
    -n ours "$CTL run $id > /dev/null" \
    -n rsync "rsync -a $WORK/$tree/ $WORK/out-rsync-$tree/" \
    -n cp "cp -a $WORK/$tree $WORK/out-cp-$tree" >/dev/null
  echo "first copy:"; ratio "first-$tree.json"; spread "first-$tree.json"
  "$CTL" run "$id" > /dev/null; rsync -a "$WORK/$tree/" "$WORK/out-rsync-$tree/"
  hyperfine --warmup 1 --runs "$RUNS" --export-json "rerun-$tree.json" \
    -n ours "$CTL run $id > /dev/null" \
    -n rsync "rsync -a $WORK/$tree/ $WORK/out-rsync-$tree/" >/dev/null
  echo "re-run, nothing changed:"; ratio "rerun-$tree.json"; spread "rerun-$tree.json"
  mem=$( { /usr/bin/time -f %M "$CTL" run "$id" > /dev/null; } 2>&1 | tail -n1)
  rmem=$( { /usr/bin/time -f %M rsync -a "$WORK/$tree/" "$WORK/out-rsync-$tree/"; } 2>&1 | tail -n1)
  echo "peak memory of a re-run: ours $mem KB ($((mem * 1024 / files)) B per file), rsync $rmem KB"
done

# A re-run started in a running instance: handed over with /RUNTASKBYID, timed until the
# task's last-run time moves (the instance writes it when the run ends).
id=$(task_for small)
"$BUILD/bin/brackenhold" --headless > /dev/null 2>&1 &
instance=$!
sleep 2
last() { "$CTL" list | awk -F'\t' -v id="$id" '$1 == id {print $4}'; }
start=$(date +%s.%N); before=$(last)
"$BUILD/bin/brackenhold" "/RUNTASKBYID=$id"
while [ "$(last)" = "$before" ]; do sleep 0.05; done
end=$(date +%s.%N)
kill -TERM "$instance"; wait "$instance" || true
echo "re-run of small in the running instance: $(python3 -c "print(f'{$end-$start:.3f}')") s"
