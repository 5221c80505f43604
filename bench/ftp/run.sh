#!/usr/bin/env bash
# Uploads 2,000 small files and one 256 MiB file to a local pyftpdlib server: our client
# (as the FTP storage uploads, and with direct stores) against lftp "mirror -R" and curl.
# Usage: bench/ftp/run.sh [BUILD_DIR]   (build the ftp_upload target first)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${1:-$repo/build}
bin=$build/bin/ftp_upload
work=$(mktemp -d)
trap 'kill $server_pid 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/root" "$work/small" "$work/big"
/usr/bin/python3 - "$work/small" <<'PY'
import os, sys, random
random.seed(7)
base = sys.argv[1]
for i in range(2000):
    d = os.path.join(base, "dir%02d" % (i // 100))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "file%04d.txt" % i), "wb") as f:
        f.write(os.urandom(random.randint(512, 8192)))
PY
head -c 256M /dev/urandom > "$work/big/big.bin"

/usr/bin/python3 "$repo/tests/backup/execution/ftpserver.py" --root "$work/root" --user u --password p \
  > "$work/port" 2>/dev/null &
server_pid=$!
for _ in $(seq 50); do grep -q PORT "$work/port" 2>/dev/null && break; sleep 0.1; done
port=$(awk '{print $2}' "$work/port")
clean="rm -rf $work/root/* $work/root/.[!.]*"

hyperfine --runs 3 --prepare "$clean" --export-markdown "$work/small.md" \
  -n "ours (temp + rename)" "$bin 127.0.0.1 $port u p $work/small /small" \
  -n "ours (direct)" "$bin --direct 127.0.0.1 $port u p $work/small /small" \
  -n "lftp mirror -R" "lftp -u u,p -p $port -e 'set ftp:passive-mode on; set ftp:ssl-allow no; mirror -R $work/small /small; quit' 127.0.0.1"

hyperfine --runs 3 --prepare "$clean" --export-markdown "$work/big.md" \
  -n "ours (temp + rename)" "$bin 127.0.0.1 $port u p $work/big /big" \
  -n "lftp mirror -R" "lftp -u u,p -p $port -e 'set ftp:passive-mode on; set ftp:ssl-allow no; mirror -R $work/big /big; quit' 127.0.0.1" \
  -n "curl -T" "curl -s --ftp-pasv --ftp-create-dirs -T $work/big/big.bin ftp://u:p@127.0.0.1:$port/big/big.bin"

cat "$work/small.md" "$work/big.md"
