#!/usr/bin/python3
"""Recall and precision of the engine on disk images with known deleted files.

measure.py BUILD_DIR [--files N] [--size-mib M] [--real] [--fs fat,ext4,ntfs,raw]

For each file system: builds an image with make_image.py (40 % of the files deleted), runs
engine_scan --recover on it, and compares what came back with the manifest:
  named   - deleted files recovered byte for byte under their own path (file-system walk)
  carved  - deleted files whose exact bytes a cluster hit produced
  any     - deleted files recovered either way
  precision - exact carved files over all carved outputs
"""
import argparse, hashlib, json, os, subprocess, sys, tempfile, time

here = os.path.dirname(os.path.abspath(__file__))
maker = os.path.join(here, "..", "..", "tests", "recovery", "engine", "make_image.py")


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--files", type=int, default=300)
    ap.add_argument("--size-mib", type=int, default=384)
    ap.add_argument("--real", action="store_true")
    ap.add_argument("--fs", default="fat,ntfs,ext4")
    ap.add_argument("--keep", default="")
    ap.add_argument("--reuse", action="store_true", help="use images already in --keep")
    a = ap.parse_args()
    scan = os.path.join(a.build, "bin", "engine_scan")
    helper = os.path.join(a.build, "bin", "ntfs_image_helper")
    work = a.keep or tempfile.mkdtemp(prefix="engine-measure-")
    for fs in a.fs.split(","):
        img = os.path.join(work, fs + ".img")
        man = os.path.join(work, fs + ".json")
        out = os.path.join(work, fs + ".out")
        subprocess.run(["rm", "-rf", out], check=True)
        cmd = [sys.executable, maker, "--fs", fs, "--out", img, "--manifest", man, "--work", os.path.join(work, "w" + fs),
               "--files", str(a.files), "--size-mib", str(a.size_mib), "--ntfs-helper", helper, "--interleave"]
        if a.real:
            cmd.append("--real")
        if not (a.reuse and os.path.exists(img) and os.path.exists(man)):
            subprocess.run(cmd, check=True)
        entries = json.load(open(man))
        deleted = [e for e in entries if e["deleted"]]
        t0 = time.time()
        log = subprocess.run([scan, img, "--recover", out], check=True, capture_output=True, text=True).stdout
        elapsed = time.time() - t0
        named = set()
        fsdir = os.path.join(out, "d0", "fs")
        for e in deleted:
            # Deleted FAT 8.3 names lose their first letter (the entry marker overwrote it).
            folder, base = os.path.split(e["path"].lstrip("/"))
            for cand in (base, "_" + base[1:]):
                p = os.path.join(fsdir, folder, cand)
                if os.path.exists(p) and sha(p) == e["sha256"]:
                    named.add(e["path"])
        carved_dir = os.path.join(out, "d0", "carved")
        carved = os.listdir(carved_dir) if os.path.isdir(carved_dir) else []
        all_sha = {e["sha256"] for e in entries}
        del_sha = {e["sha256"]: e["path"] for e in deleted}
        exact = 0
        carved_del = set()
        for c in carved:
            h = sha(os.path.join(carved_dir, c))
            if h in all_sha:
                exact += 1
            if h in del_sha:
                carved_del.add(del_sha[h])
        anyway = named | carved_del
        # A deleted file is recoverable when its bytes are still on the image in one piece, or
        # when it came back anyway (fragmented files rebuilt from the file system).
        with open(img, "rb") as f:
            disk = f.read()
        stage = os.path.join(work, "w" + fs, "stage")
        present = set()
        for e in deleted:
            with open(stage + e["path"], "rb") as f:
                if disk.find(f.read()) >= 0:
                    present.add(e["path"])
        del disk
        deleted = [e for e in deleted if e["path"] in present or e["path"] in anyway]
        named &= {e["path"] for e in deleted}
        carved_del &= {e["path"] for e in deleted}
        recoverable = len(deleted)
        print("%-5s files=%d deleted=%d named=%d (%.0f%%) carved=%d (%.0f%%) any=%d (%.0f%%) "
              "carve-precision=%d/%d (%.0f%%) scan+recover=%.2fs" % (
                  fs, len(entries), recoverable, len(named), 100.0 * len(named) / max(1, recoverable),
                  len(carved_del), 100.0 * len(carved_del) / max(1, recoverable), len(anyway),
                  100.0 * len(anyway) / max(1, recoverable), exact, len(carved), 100.0 * exact / max(1, len(carved)),
                  elapsed))
        for line in log.splitlines():
            if "carve:" in line or line.startswith("drive"):
                print("   ", line.strip())
        missing = [e["path"] for e in deleted if e["path"] not in anyway]
        if missing:
            print("    not recovered:", " ".join(missing[:15]))


if __name__ == "__main__":
    main()
