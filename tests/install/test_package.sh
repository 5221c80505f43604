#!/usr/bin/env bash
# The Debian package made from the build tree: its control data declares what the programs
# need, and unpacked into a scratch root it holds the whole installed tree, whose programs run
# and find their resources.
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/pkg" -D CPACK_OUTPUT_FILE_PREFIX="$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/pkg/*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = brackenhold ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6multimedia6 libqt6dbus6 libsqlite3-0 libcurl4 libsodium23 libzip4 libtsk19; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

root=$work/root
dpkg -x "$deb" "$root"
for f in usr/bin/brackenhold usr/bin/brackenholdctl usr/bin/thimbleshorepro \
         usr/share/applications/com.zelvanto.Brackenhold.desktop \
         usr/share/man/man1/brackenholdctl.1.gz usr/share/brackenhold usr/lib/brackenhold/brackenhold-sound.so \
         usr/lib/brackenhold/brackenhold-notify.so; do
    [ -e "$root/$f" ] || fail "$f missing from the package"
done
# Nothing outside /usr, and no file of the build tree.
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"

# The unpacked programs run; a task made and run with the unpacked tool copies its file.
export XDG_RUNTIME_DIR=$work XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config HOME=$work
mkdir -p "$work/src" && echo packaged >"$work/src/f.txt"
ctl="$root/usr/bin/brackenholdctl --registry $work/r.db"
[ "$($root/usr/bin/brackenholdctl --version)" = "brackenholdctl $version" ] || fail "--version"
id=$($ctl new Packaged --source "$work/src" --dest "$work/dst") || fail "new"
$ctl run "$id" >/dev/null || fail "run"
cmp -s "$work/src/f.txt" "$work/dst/f.txt" || fail "the run did not copy"
echo "package ok: $(basename "$deb"), $(stat -c %s "$deb") bytes"
