#!/usr/bin/env bash
# The programs as users run them, against rsync -a and cp -a on the same trees. Each tree has
# two tasks with default settings (log file on, skipped files logged):
#   ctl       brackenholdctl run ID > /dev/null
#   instance  a running `brackenhold --headless` is handed /RUNTASKBYID=ID by a second start;
#             timed until the task's "Task finished." line is the last line of the log file
#   quiet     brackenholdctl run ID > /dev/null of a task that does not log skipped files
# Trees: SMALL_FILES small files of 0.2-4 KB in folders of 100; a mixed tree (documentation and
# libraries of the installed packages); BIG_FILES files of 256 MiB.
#
# The machine may be shared, so the commands are interleaved: ROUNDS rounds, each running every
# command once (hyperfine --runs 1; a re-run after a warm-up, three times), and each ratio is
# taken within a round. The table gives
# medians with the lowest and highest round beside them (the run-to-run spread).
# Peak memory (/usr/bin/time -f %M) is taken on a re-run, and per file above the program's own
# peak on an empty task.
#
# Usage: bench/execution/binaries.sh BUILD_DIR [WORK_DIR]
#   env: SMALL_FILES (100000), BIG_FILES (3), ROUNDS (5), TREES ("small mixed big")
#   ROUNDS=0 times nothing and measures peak memory only: SMALL_FILES=1000000 ROUNDS=0
#   TREES=small checks that memory grows no faster than the number of files.
set -euo pipefail
BUILD=$(realpath "${1:?build dir}")
WORK=${2:-/tmp/bh-bench-bin}
SMALL=${SMALL_FILES:-100000}
BIG=${BIG_FILES:-3}
ROUNDS=${ROUNDS:-5}
TREES=${TREES:-small mixed big}
CTL="$BUILD/bin/brackenholdctl"
PROGRAM="$BUILD/bin/brackenhold"
mkdir -p "$WORK"
cd "$WORK"
export ZELVANTO_REGISTRY="$WORK/registry.db" XDG_STATE_HOME="$WORK/state" XDG_CONFIG_HOME="$WORK/config"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_RUNTIME_DIR" empty
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY # the hand-over start must not open windows

# ---------------------------------------------------------------- trees
wants() { [[ " $TREES " == *" $1 "* ]]; }
if wants small && [ ! -d small ]; then
  python3 - "$SMALL" <<'PY'
import os, sys, random
n = int(sys.argv[1]); random.seed(1)
for i in range(n):
    d = f"small/d{i // 100:04d}"
    if i % 100 == 0: os.makedirs(d, exist_ok=True)
    with open(f"{d}/f{i:06d}.txt", "wb") as f: f.write(os.urandom(random.randint(200, 4000)))
PY
fi
if wants mixed && [ ! -d mixed ]; then
  mkdir -p mixed
  cp -a /usr/share/doc mixed/doc 2>/dev/null || true
  cp -a /usr/share/man mixed/man 2>/dev/null || true
  find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -exec cp -p {} mixed/ \; 2>/dev/null || true
fi
if wants big && [ ! -d big ]; then
  mkdir -p big
  for i in $(seq 1 "$BIG"); do head -c 268435456 /dev/urandom > "big/b$i.bin"; done
fi

# ---------------------------------------------------------------- tasks and the instance
task_for() { # $1 task name, $2 source, $3 destination: prints the task's ID, made once
  local id
  id=$("$CTL" list 2>/dev/null | awk -F'\t' -v n="$1" '$2 == n {print $1}' | head -n1)
  [ -n "$id" ] || id=$("$CTL" new "$1" --source "$2" --dest "$3")
  echo "$id"
}
declare -A CTL_ID INST_ID QUIET_ID
for tree in $TREES; do
  CTL_ID[$tree]=$(task_for "bench-$tree" "$WORK/$tree" "$WORK/out-ctl-$tree")
  INST_ID[$tree]=$(task_for "bench-$tree-instance" "$WORK/$tree" "$WORK/out-inst-$tree")
  # The same task with skipped (unchanged) files not logged.
  QUIET_ID[$tree]=$(task_for "bench-$tree-quiet" "$WORK/$tree" "$WORK/out-quiet-$tree")
  "$CTL" set "${QUIET_ID[$tree]}" 'Log\UseDefault=0' 'Log\IncludeSkipping=0' > /dev/null
done
EMPTY_ID=$(task_for bench-empty "$WORK/empty" "$WORK/out-empty")
"$CTL" run "$EMPTY_ID" > /dev/null # makes the log file
LOG=$(find "$XDG_STATE_HOME" -name '*.log' | head -n1)
[ -n "$LOG" ] || { echo "no log file under $XDG_STATE_HOME" >&2; exit 1; }

# Hands a task to the running instance and waits for its run to end. tail -f follows the log
# file (through inotify) from where it ended before the hand-over, so the wait costs next to no
# CPU: polling the file in a loop took a good part of a core from the run it was timing.
cat > instance-run <<EOF
#!/usr/bin/env bash
# instance-run ID NAME
before=\$(stat -c %s "$LOG")
exec 3< <(exec tail -c +\$((before + 1)) -f "$LOG")
follower=\$!
"$PROGRAM" "/RUNTASKBYID=\$1" || { kill \$follower; exit 1; }
grep -m1 -aq "^\$2 - .*: Task \(finished\.\|ABORTED!\)" <&3
status=\$?
kill \$follower
exit \$status
EOF
chmod +x instance-run

instance=
start_instance() { # $@: what runs the instance (e.g. /usr/bin/time -o FILE -f %M)
  "$@" "$PROGRAM" --headless > /dev/null 2>&1 &
  instance=$!
  for _ in $(seq 1 200); do
    compgen -G "$XDG_RUNTIME_DIR/brackenhold-*.sock" > /dev/null && return 0
    sleep 0.05
  done
  echo "the headless instance did not start" >&2
  exit 1
}
stop_instance() {
  "$PROGRAM" /EXIT > /dev/null 2>&1 || true
  wait "$instance" || true
  instance=
}
trap '[ -z "$instance" ] || kill -TERM "$instance" 2>/dev/null || true' EXIT

# ---------------------------------------------------------------- rounds
# round KIND TREE N: one interleaved round; KIND first|rerun. A first copy starts each command
# on an empty target (each command's own, removed and synced just before it).
round() {
  local kind=$1 tree=$2 n=$3
  local names=(ctl instance quiet rsync) cmds=("$CTL run ${CTL_ID[$tree]} > /dev/null"
    "$WORK/instance-run ${INST_ID[$tree]} bench-$tree-instance"
    "$CTL run ${QUIET_ID[$tree]} > /dev/null"
    "rsync -a $WORK/$tree/ $WORK/out-rsync-$tree/")
  local outs=(out-ctl out-inst out-quiet out-rsync)
  if [ "$kind" = first ]; then
    names+=(cp); cmds+=("cp -a $WORK/$tree $WORK/out-cp-$tree"); outs+=(out-cp)
  fi
  local args=() i
  for i in "${!names[@]}"; do
    if [ "$kind" = first ]; then args+=(--prepare "rm -rf $WORK/${outs[$i]}-$tree; sync"); else args+=(--prepare true); fi
  done
  for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${cmds[$i]}"); done
  # A re-run changes nothing, so a round may repeat it: one run of a 20 ms command says little.
  local runs=(--runs 1)
  [ "$kind" = first ] || runs=(--warmup 1 --runs 3)
  hyperfine "${runs[@]}" --export-json "$kind-$tree-$n.json" "${args[@]}" > /dev/null 2>> "$WORK/hyperfine.log"
}

table() { # KIND TREE FILES: medians, spread and within-round ratios
  python3 - "$1" "$2" "$3" "$ROUNDS" <<'PY'
import json, statistics, sys
kind, tree, files, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
runs = [{r['command']: r['mean'] for r in json.load(open(f"{kind}-{tree}-{n}.json"))['results']}
        for n in range(1, rounds + 1)]
names = list(runs[0])
label = {'first': 'first copy', 'rerun': 're-run, nothing changed'}[kind]
def cell(xs): return f"{statistics.median(xs):.3f} ({min(xs):.3f}-{max(xs):.3f})"
times = '; '.join(f"{k} {cell([r[k] for r in runs])} s" for k in names)
print(f"| {tree} ({files} files) | {label} | {times} |", end='')
for ours in ('ctl', 'instance', 'quiet'):
    for base in [b for b in ('rsync', 'cp') if b in names]:
        xs = [r[ours] / r[base] for r in runs]
        print(f" {ours}/{base} {cell(xs)} |", end='')
print()
PY
}

peak() { # prints the peak RSS in KB of a ctl re-run of task $1
  { /usr/bin/time -f %M "$CTL" run "$1" > /dev/null; } 2>&1 | tail -n1
}
instance_peak() { # the peak RSS in KB of a fresh instance that runs task $1 (name $2) once
  start_instance /usr/bin/time -o "$WORK/instance-peak" -f %M
  "$WORK/instance-run" "$1" "$2"
  stop_instance
  tail -n1 "$WORK/instance-peak"
}

echo "$(date -u '+%F %H:%M') UTC, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $ROUNDS interleaved rounds"
echo "| tree | work | median (lowest-highest round) | ratios: median (lowest-highest) |"
echo "|---|---|---|---|"
start_instance
for tree in $TREES; do
  files=$(find "$tree" -type f | wc -l)
  for n in $(seq 1 "$ROUNDS"); do round first "$tree" "$n"; done
  [ "$ROUNDS" -eq 0 ] || table first "$tree" "$files"
  round rerun "$tree" 0 # untimed: every target complete and its index written
  for n in $(seq 1 "$ROUNDS"); do round rerun "$tree" "$n"; done
  [ "$ROUNDS" -eq 0 ] || table rerun "$tree" "$files"
done
stop_instance

echo
echo "Peak memory of a re-run (KB; per file above the same program on an empty task):"
base_ctl=$(peak "$EMPTY_ID")
base_inst=$(instance_peak "$EMPTY_ID" bench-empty)
echo "  empty task: ctl $base_ctl KB, instance $base_inst KB"
for tree in $TREES; do
  files=$(find "$tree" -type f | wc -l)
  c=$(peak "${CTL_ID[$tree]}")
  i=$(instance_peak "${INST_ID[$tree]}" "bench-$tree-instance")
  r=$( { /usr/bin/time -f %M rsync -a "$WORK/$tree/" "$WORK/out-rsync-$tree/"; } 2>&1 | tail -n1)
  echo "  $tree: ctl $c KB ($(( (c - base_ctl) * 1024 / files )) B per file)," \
       "instance $i KB ($(( (i - base_inst) * 1024 / files )) B per file), rsync $r KB"
done
