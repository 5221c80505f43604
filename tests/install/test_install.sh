#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the installed tree: every file in place,
# desktop entries and AppStream metadata valid, man pages that render without warnings and name
# every option, switch and command the programs' --help lists, and an installed program that
# finds its resources in <prefix>/share/ beside <prefix>/bin/.
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# Files in place.
for f in bin/brackenhold bin/brackenholdctl bin/thimbleshorepro; do
    [ -x "$prefix/$f" ] || fail "$f missing or not executable"
done
for f in \
    "share/brackenhold/Media/Male Voice/MaleTaskFinished.wav" \
    share/brackenhold/help/files/commandlineoptions.html \
    share/applications/com.zelvanto.Brackenhold.desktop \
    share/applications/com.zelvanto.ThimbleshorePro.desktop \
    share/metainfo/com.zelvanto.Brackenhold.metainfo.xml \
    share/metainfo/com.zelvanto.ThimbleshorePro.metainfo.xml \
    share/bash-completion/completions/brackenholdctl \
    share/man/man1/brackenhold.1.gz share/man/man1/brackenholdctl.1.gz share/man/man1/thimbleshorepro.1.gz \
    lib/systemd/user/brackenhold.service lib/brackenhold/brackenhold-sound.so \
    lib/brackenhold/brackenhold-notify.so; do
    [ -s "$prefix/$f" ] || fail "$f missing"
done
for icon in brackenhold thimbleshorepro; do
    [ -s "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$icon.svg missing"
    for size in 16 32 48 64 128 256; do
        png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
        [ "$(file -b "$png" | grep -o "PNG image data, $size x $size")" = "PNG image data, $size x $size" ] \
            || fail "$png is not a ${size}x${size} PNG"
    done
done

# Desktop entries and metadata pass their validators; each entry's Icon and Exec are installed.
for d in "$prefix"/share/applications/*.desktop; do
    desktop-file-validate "$d" || fail "$d does not validate"
    icon=$(sed -n 's/^Icon=//p' "$d")
    [ -e "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$d: icon $icon not installed"
    while read -r exe; do
        [ -x "$prefix/bin/$exe" ] || fail "$d: Exec $exe not installed"
    done < <(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$d")
done
for m in "$prefix"/share/metainfo/*.xml; do
    appstreamcli validate --no-net "$m" >"$work/as.log" 2>&1 || { cat "$work/as.log"; fail "$m does not validate"; }
    grep -q "<release version=\"$version\"" "$m" || fail "$m: no release $version"
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$m")
    [ -e "$prefix/share/applications/$launchable" ] || fail "$m: launchable $launchable not installed"
done

# Man pages: no warnings from groff or man, and every entry of --help appears in the page.
for program in brackenhold brackenholdctl thimbleshorepro; do
    page=$prefix/share/man/man1/$program.1.gz
    warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$program.1: groff warnings: $warnings"
    MANWIDTH=80 man -l -Tutf8 "$page" >"$work/$program.txt" 2>"$work/man.err" || fail "$program.1: man failed"
    [ ! -s "$work/man.err" ] || fail "$program.1: man warnings: $(cat "$work/man.err")"
    MANWIDTH=80 MAN_KEEP_FORMATTING=0 man -l "$page" 2>/dev/null | col -b >"$work/$program.txt"
    grep -q "$program $version\|$version" "$work/$program.txt" || fail "$program.1: no version $version"
    for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS"; do
        grep -q "^$section" "$work/$program.txt" || fail "$program.1: no $section section"
    done
    # Each entry "  TERM  text" of --help: the words of its term are in the page.
    "$prefix/bin/$program" --help | sed -n 's/^  \([^ ].*\)$/\1/p' | sed 's/  .*//' | tr ',' '\n' \
        | while read -r term; do
            word=${term%% *}
            grep -qF -- "$word" "$work/$program.txt" || fail "$program.1 lacks $word from --help"
        done
done
for env in ZELVANTO_REGISTRY XDG_CONFIG_HOME XDG_STATE_HOME; do
    grep -q "$env" "$work/brackenhold.txt" || fail "brackenhold.1 lacks $env"
done
for switch in /RUNTASK= /RUNTASKBYID= /RUNGROUP= /RUNALL /SUSPEND= /SILENT= /ICON= /EXIT /EXITNOW /EXITWHENIDLE \
    /SYSTEMSTARTUP /HELP --headless --registry; do
    grep -qF -- "$switch" "$work/brackenhold.txt" || fail "brackenhold.1 lacks $switch"
done

# The user unit starts the installed program headless.
exec_start=$(sed -n 's/^ExecStart=//p' "$prefix/lib/systemd/user/brackenhold.service")
[ "$exec_start" = "$prefix/bin/brackenhold --headless" ] || fail "brackenhold.service: ExecStart=$exec_start"

# The installed program finds its help pages under <prefix>/share/brackenhold/: /HELP opens the
# command-line page through xdg-open (a stand-in here that records what it was given).
mkdir -p "$work/fake" "$work/run" "$work/config" "$work/state" "$work/tmp"
cat >"$work/fake/xdg-open" <<FAKE
#!/bin/sh
printf '%s\n' "\$1" >"$work/opened.tmp" && mv "$work/opened.tmp" "$work/opened"
FAKE
chmod +x "$work/fake/xdg-open"
PATH=$work/fake:$PATH XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state \
    TMPDIR=$work/tmp HOME=$work timeout 60 "$prefix/bin/brackenhold" --headless --registry "$work/store.db" \
    /HELP /EXITNOW >"$work/bh.out" 2>&1 || { cat "$work/bh.out"; fail "brackenhold /HELP /EXITNOW exited $?"; }
for _ in $(seq 100); do
    [ -e "$work/opened" ] && break
    sleep 0.1
done
[ -e "$work/opened" ] || { cat "$work/bh.out"; fail "/HELP opened nothing"; }
opened=$(cat "$work/opened")
[ "$(realpath "$opened")" = "$(realpath "$prefix/share/brackenhold/help/files/commandlineoptions.html")" ] \
    || fail "/HELP opened '$opened'"
echo "ok"
