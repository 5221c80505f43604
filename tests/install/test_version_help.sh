#!/usr/bin/env bash
# --version, --help and -h of every program print and exit 0 at once: no instance starts, so no
# socket or lock file appears and no settings store is created.
set -euo pipefail
bin=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run" "$work/tmp" "$work/config" "$work/state" "$work/home"
export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
export HOME=$work/home
unset ZELVANTO_REGISTRY

fail() { echo "FAIL: $*" >&2; exit 1; }

for program in brackenhold brackenholdctl thimbleshorepro; do
    out=$(timeout 30 "$bin/$program" --version) || fail "$program --version exited $?"
    [ "$out" = "$program $version" ] || fail "$program --version printed '$out'"
    for opt in --help -h; do
        out=$(timeout 30 "$bin/$program" "$opt") || fail "$program $opt exited $?"
        grep -q "^Usage: $program " <<<"$out" || fail "$program $opt printed no usage: $out"
    done
done
# Also after other arguments, where a normal start would begin.
timeout 30 "$bin/brackenhold" --headless /RUNALL -h >/dev/null || fail "brackenhold --headless /RUNALL -h"
timeout 30 "$bin/brackenholdctl" --registry "$work/x.db" --version >/dev/null || fail "brackenholdctl --registry X --version"

for d in run tmp config state home; do
    left=$(find "$work/$d" -mindepth 1 | head -5)
    [ -z "$left" ] || fail "files were created in $d: $left"
done
[ ! -e "$work/x.db" ] || fail "brackenholdctl --version created the store"
echo "ok"
