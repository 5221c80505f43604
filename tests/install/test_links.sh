#!/usr/bin/env bash
# What the programs load. brackenholdctl starts on Qt Core only: no Qt Gui, Widgets,
# Multimedia or D-Bus and no sound server client; the audio layer comes with the sound module,
# which a run loads only when a sound is due and a sound server runs, and Qt D-Bus with the
# notification module, loaded only when a balloon is due and a session bus is known. Built
# without windows (second argument "nogui"), no program links Qt Widgets.
set -euo pipefail
bin=$1 mode=${2:-gui}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

links() { ldd "$1" | awk '{print $1}'; }
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

# libcurl and the thirty-odd libraries it brings are opened only when an FTP transfer, an
# e-mail or the About box needs them; no program links it.
for program in brackenhold brackenholdctl thimbleshorepro; do
    ! needed "$bin/$program" | grep -q '^libcurl' || fail "$program links libcurl"
done

# Nor libzip (opened when a ZIP archive is made) and Qt D-Bus (the notification module's).
for program in brackenhold brackenholdctl; do
    direct=$(needed "$bin/$program" | grep -E '^lib(zip|Qt6DBus|dbus-1)\b' || true)
    [ -z "$direct" ] || fail "$program links $(echo $direct)"
done

# Nor does brackenholdctl load any of them through another library, nor what is opened only
# when a run needs it: libssl and libcrypto (the FTP certificate check takes the ones libcurl
# loaded), libpam with its audit libraries (a log-on as another user), the XCB client
# libraries (hot keys, which only brackenhold grabs), and what came only with libzip (bzip2)
# and libdbus (libsystemd and its crypto libraries).
heavy=$(links "$bin/brackenholdctl" \
    | grep -E '^lib(Qt6Gui|Qt6Widgets|Qt6Multimedia|pulse|asound|X11|curl|ssl|crypto|pam|audit|cap-ng|xcb|Xau|Xdmcp|zip|bz2|Qt6DBus|dbus-1|systemd|gcrypt)\b' \
    || true)
[ -z "$heavy" ] || fail "brackenholdctl links $(echo $heavy)"
# brackenhold neither; only Qt Gui, which the window program needs, brings Qt D-Bus along.
if [ "$mode" = nogui ]; then
    late='zip|bz2|Qt6DBus|dbus-1|systemd'
else
    late='zip|bz2'
fi
heavy=$(links "$bin/brackenhold" | grep -E "^lib($late)\b" || true)
[ -z "$heavy" ] || fail "brackenhold links $(echo $heavy)"

# The hand-over to the running instance is a plain local socket: neither program loads Qt
# Network and the Kerberos, proxy and resolver libraries that come with it.
for program in brackenhold brackenholdctl; do
    net=$(links "$bin/$program" | grep -E '^lib(Qt6Network|gssapi_krb5|krb5|k5crypto|proxy)\b' || true)
    [ -z "$net" ] || fail "$program links $(echo $net)"
done
if [ "$mode" = nogui ]; then
    for program in brackenhold brackenholdctl thimbleshorepro; do
        ! links "$bin/$program" | grep -q '^libQt6Widgets' || fail "$program links Qt Widgets"
    done
fi

module=$bin/../lib/brackenhold/brackenhold-sound.so
[ -f "$module" ] || fail "no sound module at $module"
links "$module" | grep -q '^libQt6Multimedia' || fail "the sound module does not link Qt Multimedia"
notify=$bin/../lib/brackenhold/brackenhold-notify.so
[ -f "$notify" ] || fail "no notification module at $notify"
needed "$notify" | grep -q '^libQt6DBus' || fail "the notification module does not link Qt D-Bus"

# A run whose finish plays a sound, with a sound server named but not reachable: the module is
# loaded and finds no device; without a server it is not loaded at all.
mkdir -p "$work/run" "$work/config" "$work/state" "$work/src" "$work/dst"
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state HOME=$work
export ZELVANTO_REGISTRY=$work/registry.db QT_QPA_PLATFORM=offscreen
echo a > "$work/src/a.txt"
id=$("$bin/brackenholdctl" new Sounds --source "$work/src/" --dest "$work/dst/")
sound="Media/Male Voice/MaleTaskFinished.wav"
"$bin/brackenholdctl" set "$id" 'EventAlerts\UseDefault=0' \
    'EventAlerts\ManualFinishSound=1' "EventAlerts\\ManualFinishSoundFile=$sound" \
    'EventAlerts\ScheduledFinishSound=1' "EventAlerts\\ScheduledFinishSoundFile=$sound" >/dev/null
unset PULSE_SERVER
err=$(timeout 60 "$bin/brackenholdctl" run "$id" 2>&1 >/dev/null) || fail "run without a server: $err"
grep -q "no audio device" <<<"$err" || fail "no word about the missing audio device: $err"
! grep -q "sound module" <<<"$err" || fail "the module was loaded without a sound server: $err"
err=$(PULSE_SERVER=unix:$work/run/no-such-socket timeout 60 "$bin/brackenholdctl" run "$id" 2>&1 >/dev/null) \
    || fail "run with an unreachable server: $err"
! grep -q "sound module cannot be loaded" <<<"$err" || fail "$err"
[ "$(grep -c "no audio device" <<<"$err")" = 1 ] || fail "expected one word about the audio device: $err"

# A run whose finish shows a balloon. brackenholdctl is copied beside a notification module
# that is no library: without a session bus address the module is not even looked at; with
# one it gives one line and no balloon, and the run ends as before. The real module with an
# address where no bus listens says nothing.
id=$("$bin/brackenholdctl" new Balloons --source "$work/src/" --dest "$work/dst2/")
"$bin/brackenholdctl" set "$id" 'EventAlerts\UseDefault=0' \
    'EventAlerts\ManualFinishBalloon=1' 'EventAlerts\ScheduledFinishBalloon=1' >/dev/null
mkdir -p "$work/copy/bin" "$work/copy/lib/brackenhold"
cp "$bin/brackenholdctl" "$work/copy/bin/"
echo "not a module" >"$work/copy/lib/brackenhold/brackenhold-notify.so"
unset DBUS_SESSION_BUS_ADDRESS
err=$(timeout 60 "$work/copy/bin/brackenholdctl" run "$id" 2>&1 >/dev/null) || fail "run without a bus: $err"
! grep -q "notification module" <<<"$err" || fail "the module was loaded without a session bus: $err"
err=$(DBUS_SESSION_BUS_ADDRESS=unix:path=$work/run/no-such-bus \
    timeout 60 "$work/copy/bin/brackenholdctl" run "$id" 2>&1 >/dev/null) || fail "run with a broken module: $err"
[ "$(grep -c "the notification module cannot be loaded" <<<"$err")" = 1 ] \
    || fail "expected one line about the notification module: $err"
err=$(DBUS_SESSION_BUS_ADDRESS=unix:path=$work/run/no-such-bus \
    timeout 60 "$bin/brackenholdctl" run "$id" 2>&1 >/dev/null) || fail "run with no bus listening: $err"
! grep -q "notification module" <<<"$err" || fail "$err"
echo "links ok"
