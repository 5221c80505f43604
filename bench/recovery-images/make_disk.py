#!/usr/bin/python3
"""Builds a disk image the way users' disks look, with ground truth, for the recovery benchmark.

make_disk.py --fs fat32|fat16|ext4|ntfs --out IMAGE --truth JSON [--size-mib M] [--files N] [--seed S]

Real files of about 30 types are taken from this machine (/usr/share/doc, pictures, compressed
files, PDFs, libraries...). They are written in several rounds into a few folders; between the
rounds some files are deleted, so later files fill the holes (and get fragmented); at the end
files are deleted one by one and whole folders at once. FAT images are filled with mtools; ext4
and NTFS are mounted (ext4 by the kernel, NTFS by ntfs-3g) in a private mount namespace, so the
deletions look exactly as the kernel or driver leaves them. Needs root for the mounts.

The truth file lists every file deleted at the end (path on the volume, size, sha256), the live
files, and the files deleted in the earlier rounds.
"""
import argparse, glob, hashlib, json, os, random, shutil, subprocess, sys, tempfile

PATTERNS = ["/usr/share/doc/*/*.gz", "/usr/share/doc/*/*.html", "/usr/share/doc/*/*.txt", "/usr/share/doc/*/copyright",
            "/usr/share/**/*.png", "/usr/share/**/*.jpg", "/usr/share/**/*.gif", "/usr/share/**/*.bmp",
            "/usr/share/**/*.pdf", "/usr/share/**/*.svg", "/usr/share/**/*.xml", "/usr/share/**/*.ttf",
            "/usr/share/**/*.wav", "/usr/share/**/*.ogg", "/usr/share/**/*.mp3", "/usr/share/**/*.zip",
            "/usr/share/**/*.bz2", "/usr/share/**/*.xz", "/usr/share/**/*.tar", "/usr/share/**/*.ico",
            "/usr/share/**/*.tif*", "/usr/share/**/*.rtf", "/usr/share/**/*.py", "/usr/share/**/*.json",
            "/usr/lib/x86_64-linux-gnu/*.so.*", "/usr/bin/*", "/usr/share/**/*.7z", "/usr/share/**/*.mid",
            "/usr/share/**/*.jar", "/usr/share/**/*.mo"]


def candidates(rng):
    by_type = {}
    for pat in PATTERNS:
        files = [f for f in glob.glob(pat, recursive=True) if os.path.isfile(f) and not os.path.islink(f)]
        files = [f for f in files if 3000 <= os.path.getsize(f) <= 3 << 20]
        rng.shuffle(files)
        if files:
            by_type[pat] = files[:60]
    return by_type


def pick(rng, by_type, n):
    keys = sorted(by_type)
    out = []
    while len(out) < n:
        k = rng.choice(keys)
        out.append(rng.choice(by_type[k]))
    return out


def sha(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()


def run(*cmd):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode:
        sys.exit("%s failed: %s" % (" ".join(cmd[:3]), r.stderr.decode(errors="replace")[-1500:]))
    return r.stdout


class Fat:
    def __init__(self, image, bits, size_mib):
        run("truncate", "-s", "%dM" % size_mib, image)
        run("/usr/sbin/mkfs.vfat", "-F", str(bits), image)
        self.image = image

    def mkdir(self, d):
        run("mmd", "-i", self.image, "::" + d)

    def put(self, src, dst):
        run("mcopy", "-i", self.image, src, "::" + dst)

    def delete(self, dst):
        run("mdel", "-i", self.image, "::" + dst)

    def rmtree(self, d):
        run("mdeltree", "-i", self.image, "::" + d)

    def close(self):
        pass


class Mounted:
    """Collects the operations and runs them in one shell inside a private mount namespace."""

    def __init__(self, image, fs, size_mib):
        run("truncate", "-s", "%dM" % size_mib, image)
        if fs == "ext4":
            run("/usr/sbin/mkfs.ext4", "-q", "-F", image)
        else:
            run("/usr/sbin/mkntfs", "-Q", "-F", "-q", image)
        self.image, self.fs, self.ops = image, fs, []
        self.mnt = tempfile.mkdtemp(prefix="bench-mnt-")

    def q(self, s):
        return "'" + s.replace("'", "'\\''") + "'"

    def mkdir(self, d):
        self.ops.append("mkdir -p %s" % self.q(self.mnt + "/" + d))

    def put(self, src, dst):
        self.ops.append("cp %s %s" % (self.q(src), self.q(self.mnt + "/" + dst)))

    def delete(self, dst):
        self.ops.append("rm -f %s" % self.q(self.mnt + "/" + dst))

    def rmtree(self, d):
        self.ops.append("rm -rf %s" % self.q(self.mnt + "/" + d))

    def sync_round(self):
        self.ops.append("sync")

    def close(self):
        mount = ("mount -o loop %s %s" if self.fs == "ext4" else "ntfs-3g %s %s") % (self.q(self.image), self.q(self.mnt))
        script = "set -e\n%s\n%s\nsync\numount %s\n" % (mount, "\n".join(self.ops), self.q(self.mnt))
        subprocess.run(["unshare", "-m", "sh", "-c", script], check=True)
        os.rmdir(self.mnt)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fs", required=True, choices=["fat32", "fat16", "ext4", "ntfs"])
    ap.add_argument("--out", required=True)
    ap.add_argument("--truth", required=True)
    ap.add_argument("--size-mib", type=int, default=256)
    ap.add_argument("--files", type=int, default=330)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    by_type = candidates(rng)
    vol = Fat(a.out, 32 if a.fs == "fat32" else 16, a.size_mib) if a.fs.startswith("fat") else Mounted(a.out, a.fs, a.size_mib)
    folders = ["docs", "pictures", "music", "work", "work/old", "misc"]
    for d in folders:
        vol.mkdir(d)
    live = {}  # volume path -> source
    deleted = {}
    budget = a.size_mib * 1024 * 1024 * 0.8
    used = 0
    rounds = 4
    per_round = a.files // rounds
    serial = 0
    for r in range(rounds):
        for src in pick(rng, by_type, per_round):
            size = os.path.getsize(src)
            if used + size > budget:
                continue
            serial += 1
            dst = "%s/%03d_%s" % (rng.choice(folders), serial, os.path.basename(src)[:60])
            vol.put(src, dst)
            live[dst] = src
            used += size
        # Holes for the next round: a third of the live files go.
        if r < rounds - 1:
            for dst in rng.sample(sorted(live), len(live) // 3):
                vol.delete(dst)
                used -= os.path.getsize(live[dst])
                deleted[dst] = live.pop(dst)  # overwritten later, most likely: not counted
            if hasattr(vol, "sync_round"):
                vol.sync_round()
    # The last round reaches the disk before the deletions, as files that lived a while do (the
    # kernel would otherwise drop data that was never written back, and no tool could find it).
    if hasattr(vol, "sync_round"):
        vol.sync_round()
    final = {}
    # The deletions counted: files one by one, then a whole folder.
    for dst in rng.sample(sorted(live), len(live) // 3):
        vol.delete(dst)
        final[dst] = live.pop(dst)
    for dst in [p for p in sorted(live) if p.startswith("work/old/")]:
        final[dst] = live.pop(dst)
    vol.rmtree("work/old")
    vol.close()
    truth = {"fs": a.fs, "deleted": [{"path": "/" + p, "size": os.path.getsize(s), "sha256": sha(s)} for p, s in sorted(final.items())],
             "live": [{"path": "/" + p, "sha256": sha(s)} for p, s in sorted(live.items())],
             # Deleted in the earlier rounds: partly overwritten since, not counted for recall, but
             # an exact copy of one is a real file.
             "earlier": [{"path": "/" + p, "sha256": sha(s)} for p, s in sorted(deleted.items())]}
    json.dump(truth, open(a.truth, "w"), indent=1)
    print("%s: %d deleted files in the truth, %d live" % (a.out, len(final), len(live)))


main()
