#!/usr/bin/python3
"""Builds a disk image with known files, some of them deleted, without mounting anything.

make_image.py --fs fat|exfat|ext4|ntfs|raw --out IMAGE --manifest JSON --work DIR
              [--files N] [--size-mib M] [--seed S] [--real] [--interleave] [--ntfs-helper PATH]

The manifest lists every file put on the image: path, size, sha256, whether it was deleted, and
(for raw images) its byte offset. With --real, files are taken from this machine's /usr as well as
generated; without it, all files are generated (fast and the same everywhere).
"""
import argparse, glob, gzip, bz2, hashlib, io, json, os, random, shutil, struct, subprocess, sys, tarfile, zipfile, zlib, math


def run(*cmd, stdin=None):
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, input=stdin)
    if r.returncode:
        sys.exit("%s failed: %s" % (cmd[0], r.stderr.decode(errors="replace")[-2000:]))


def png_bytes(rng, w, h):
    raw = b"".join(b"\0" + bytes(rng.getrandbits(8) if (x // 7 + y // 5) % 3 else (x * y) & 255
                                 for x in range(w * 3)) for y in range(h))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def bmp_bytes(rng, w, h):
    row = (w * 3 + 3) // 4 * 4
    pixels = bytes(rng.getrandbits(8) for _ in range(row * h))
    return (b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
            + struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels)


def wav_bytes(rng, n):
    data = bytes(rng.getrandbits(8) for _ in range(n))
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def pdf_bytes(rng, n):
    text = " ".join(rng.choice(["alpha", "beta", "gamma", "delta"]) for _ in range(n))
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"]
    stream = ("BT (" + text + ") Tj ET").encode()
    objs.append(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
    out = io.BytesIO()
    out.write(b"%PDF-1.4\n")
    offsets = []
    for i, o in enumerate(objs, 1):
        offsets.append(out.tell())
        out.write(b"%d 0 obj\n" % i + o + b"\nendobj\n")
    xref = out.tell()
    out.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1))
    for o in offsets:
        out.write(b"%010d 00000 n \n" % o)
    out.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref))
    return out.getvalue()


def gif_bytes(rng, w, h):
    # One frame, uncompressed-style LZW with a clear code before every pixel (valid and simple).
    pal = bytes(rng.getrandbits(8) for _ in range(3 * 4))
    codes = []
    for i in range(w * h):
        codes += [4, rng.randrange(4)]
    codes.append(5)
    bits = 0; nbits = 0; out = bytearray()
    for c in codes:
        bits |= c << nbits; nbits += 3
        while nbits >= 8:
            out.append(bits & 255); bits >>= 8; nbits -= 8
    if nbits:
        out.append(bits & 255)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + out[i:i + 255] for i in range(0, len(out), 255)) + b"\0"
    return (b"GIF89a" + struct.pack("<HHBBB", w, h, 0x81, 0, 0) + pal + b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0)
            + b"\x02" + blocks + b"\x3b")


def jpeg_bytes(rng, work, w, h, k):
    src = os.path.join(work, "src%d.png" % k)
    dst = os.path.join(work, "src%d.jpg" % k)
    with open(src, "wb") as f:
        f.write(png_bytes(rng, w, h))
    run("convert", src, "-quality", "85", dst)
    with open(dst, "rb") as f:
        return f.read()


def generated(rng, work, k):
    kind = k % 10
    n = rng.randrange(3000, 60000)
    if kind == 0:
        return "jpg", jpeg_bytes(rng, work, rng.randrange(40, 200), rng.randrange(40, 200), k)
    if kind == 1:
        return "png", png_bytes(rng, rng.randrange(20, 120), rng.randrange(20, 120))
    if kind == 2:
        return "bmp", bmp_bytes(rng, rng.randrange(20, 120), rng.randrange(20, 120))
    if kind == 3:
        return "gif", gif_bytes(rng, rng.randrange(10, 60), rng.randrange(10, 60))
    if kind == 4:
        return "wav", wav_bytes(rng, n)
    if kind == 5:
        return "pdf", pdf_bytes(rng, n // 40)
    if kind == 6:
        b = io.BytesIO()
        with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
            for i in range(rng.randrange(1, 5)):
                z.writestr("doc%d.txt" % i, " ".join(str(rng.random()) for _ in range(n // 100)))
        return "zip", b.getvalue()
    if kind == 7:
        return "gz", gzip.compress(bytes(rng.getrandbits(8) for _ in range(n // 2)) + b"text " * (n // 10), mtime=0)
    if kind == 8:
        return "bz2", bz2.compress(b"".join(b"line %d %f\n" % (i, rng.random()) for i in range(n // 20)))
    b = io.BytesIO()
    with tarfile.open(fileobj=b, mode="w", format=tarfile.USTAR_FORMAT) as t:
        data = bytes(rng.getrandbits(8) for _ in range(n // 3))
        info = tarfile.TarInfo("member.bin"); info.size = len(data); info.mtime = 0
        t.addfile(info, io.BytesIO(data))
    return "tar", b.getvalue()


REAL_GLOBS = ["/usr/share/**/*.png", "/usr/share/**/*.gz", "/usr/share/**/*.jpg", "/usr/share/**/*.gif",
              "/usr/share/**/*.pdf", "/usr/share/**/*.ttf", "/usr/share/**/*.ico", "/usr/bin/*",
              "/usr/share/**/*.zip", "/usr/share/**/*.html", "/usr/share/**/*.mp3"]


def real_files(rng, count):
    picked = []
    per = max(1, count // len(REAL_GLOBS) + 1)
    for pattern in REAL_GLOBS:
        names = sorted(p for p in glob.glob(pattern, recursive=True)
                       if os.path.isfile(p) and not os.path.islink(p) and 2048 <= os.path.getsize(p) <= 3 << 20)
        rng.shuffle(names)
        for p in names[:per]:
            with open(p, "rb") as f:
                data = f.read()
            ext = os.path.splitext(p)[1].lstrip(".").lower() or "elf"
            picked.append((ext, data))
    rng.shuffle(picked)
    return picked[:count]


class ExFat:
    """Places files on an image that mkfs.exfat made, as a driver would: entry sets in the
    folders, clusters marked in the allocation bitmap, a cluster chain in the FAT for files that
    could not be stored contiguously. Deleting clears the sets' in-use bits and the bitmap bits and
    leaves everything else (chains included) as it was."""
    TIME = ((2024 - 1980) << 25) | (5 << 21) | (1 << 16) | (12 << 11)  # 2024-05-01 12:00:00

    def __init__(self, path):
        self.f = open(path, "r+b")
        boot = self.read(0, 512)
        (self.fat_off, _fat_len, self.heap_off, self.clusters, self.root) = struct.unpack_from("<IIIII", boot, 0x50)
        self.sector = 1 << boot[0x6C]
        self.cluster = self.sector << boot[0x6D]
        self.fat_off *= self.sector
        self.heap_off *= self.sector
        self.dirs = {"/": self.chain(self.root)}
        for slot in range(self.cluster // 32):
            e = self.read(self.pos(self.root) + 32 * slot, 32)
            if e[0] == 0x81:
                self.bitmap_at = self.pos(struct.unpack_from("<I", e, 20)[0])
        self.bitmap = bytearray(self.read(self.bitmap_at, (self.clusters + 7) // 8))
        self.entries = {}  # path -> (folder, first slot, slot count, clusters)

    def read(self, at, n):
        self.f.seek(at)
        return self.f.read(n)

    def write(self, at, data):
        self.f.seek(at)
        self.f.write(data)

    def pos(self, c):
        return self.heap_off + (c - 2) * self.cluster

    def fat(self, c, value=None):
        if value is None:
            return struct.unpack("<I", self.read(self.fat_off + 4 * c, 4))[0]
        self.write(self.fat_off + 4 * c, struct.pack("<I", value))

    def chain(self, c):
        out = []
        while 2 <= c < self.clusters + 2 and len(out) <= self.clusters:
            out.append(c)
            c = self.fat(c)
        return out

    def used(self, c):
        return self.bitmap[(c - 2) // 8] >> ((c - 2) % 8) & 1

    def mark(self, c, on):
        if on:
            self.bitmap[(c - 2) // 8] |= 1 << ((c - 2) % 8)
        else:
            self.bitmap[(c - 2) // 8] &= ~(1 << ((c - 2) % 8)) & 0xFF

    def allocate(self, n, first_free=False):
        """n clusters: the first contiguous free run that holds them, else (or when first_free,
        as on a nearly full volume) the first free ones."""
        free = [c for c in range(2, self.clusters + 2) if not self.used(c)]
        for i in range(0 if first_free else len(free) - n + 1):
            if free[i + n - 1] - free[i] == n - 1:
                return free[i:i + n]
        if len(free) < n:
            sys.exit("exfat: volume full")
        return free[:n]

    def place(self, clusters, data):
        for i, c in enumerate(clusters):
            self.mark(c, True)
            self.write(self.pos(c), data[i * self.cluster:(i + 1) * self.cluster].ljust(self.cluster, b"\0"))
        contiguous = clusters == list(range(clusters[0], clusters[0] + len(clusters)))
        if not contiguous:
            for a, b in zip(clusters, clusters[1:] + [0xFFFFFFFF]):
                self.fat(a, b)
        return contiguous

    def entry_set(self, name, attributes, first, size, contiguous):
        units = name.encode("utf-16-le")
        h = 0
        for b in name.upper().encode("utf-16-le"):
            h = (((h & 1) << 15) | (h >> 1)) + b & 0xFFFF
        names = [units[i:i + 30] for i in range(0, len(units), 30)]
        t = self.TIME
        entries = [struct.pack("<BBHHHIIIBBBBB7x", 0x85, 1 + len(names), 0, attributes, 0, t, t, t, 0, 0, 0, 0, 0)]
        flags = (1 if size else 0) | (2 if contiguous and size else 0)
        entries.append(struct.pack("<BBBBHHQIIQ", 0xC0, flags, 0, len(name), h, 0, size, 0, first if size else 0, size))
        entries += [struct.pack("<BB", 0xC1, 0) + n.ljust(30, b"\0") for n in names]
        blob = bytearray(b"".join(entries))
        c = 0
        for i, b in enumerate(blob):
            if i not in (2, 3):
                c = (((c & 1) << 15) | (c >> 1)) + b & 0xFFFF
        struct.pack_into("<H", blob, 2, c)
        return bytes(blob)

    def slot_pos(self, folder, slot):
        clusters = self.dirs[folder]
        per = self.cluster // 32
        while slot // per >= len(clusters):  # only the root grows, along its chain
            c = self.allocate(1)[0]
            self.mark(c, True)
            self.write(self.pos(c), b"\0" * self.cluster)
            self.fat(clusters[-1], c)
            self.fat(c, 0xFFFFFFFF)
            clusters.append(c)
        return self.pos(clusters[slot // per]) + 32 * (slot % per)

    def add(self, path, data, folder_clusters=0, first_free=False):
        folder, name = os.path.dirname(path) or "/", os.path.basename(path)
        slot = 0
        while self.read(self.slot_pos(folder, slot), 1) != b"\0":
            slot += 1
        if folder_clusters:
            clusters = self.allocate(folder_clusters)
            data = b"\0" * (folder_clusters * self.cluster)
        else:
            n = max(1, (len(data) + self.cluster - 1) // self.cluster)
            clusters = self.allocate(n, first_free) if data else []
        contiguous = self.place(clusters, data) if clusters else True
        blob = self.entry_set(name, 0x10 if folder_clusters else 0x20, clusters[0] if clusters else 0, len(data), contiguous)
        for i in range(0, len(blob), 32):
            self.write(self.slot_pos(folder, slot + i // 32), blob[i:i + 32])
        self.entries[path] = (folder, slot, len(blob) // 32, clusters)
        if folder_clusters:
            self.dirs[path] = clusters

    def delete(self, path):
        folder, slot, count, clusters = self.entries.pop(path)
        for i in range(count):
            at = self.slot_pos(folder, slot + i)
            self.write(at, bytes([self.read(at, 1)[0] & 0x7F]))
        for c in clusters:
            self.mark(c, False)

    def close(self):
        self.write(self.bitmap_at, bytes(self.bitmap))
        self.f.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fs", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--files", type=int, default=20)
    ap.add_argument("--size-mib", type=int, default=16)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--real", action="store_true")
    ap.add_argument("--interleave", action="store_true")
    ap.add_argument("--ntfs-helper", default="")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    os.makedirs(a.work, exist_ok=True)
    files = []
    if a.real:
        files += real_files(rng, a.files * 7 // 10)
    k = 0
    while len(files) < a.files:
        files.append(generated(rng, a.work, k)); k += 1
    entries = []
    for i, (ext, data) in enumerate(files):
        folder = "/dir%d" % (i % 3) if i % 4 else ""
        name = "file%03d.%s" % (i, ext)
        entries.append({"path": folder + "/" + name, "size": len(data), "sha256": hashlib.sha256(data).hexdigest(),
                        "deleted": rng.random() < 0.4, "ext": ext, "data": data})
    if a.interleave:
        # Small live files with holes between them, then a big file that fills the holes.
        for i in range(6):
            data = bytes(rng.getrandbits(8) for _ in range(3000))
            entries.append({"path": "/spacer%d.bin" % i, "size": len(data), "deleted": i % 2 == 1,
                            "sha256": hashlib.sha256(data).hexdigest(), "ext": "bin", "data": data, "phase": 1})
        data = png_bytes(rng, 90, 60)
        entries.append({"path": "/interleaved.png", "size": len(data), "deleted": True, "ext": "png",
                        "sha256": hashlib.sha256(data).hexdigest(), "data": data, "phase": 2, "interleaved": True})
    img = a.out
    if os.path.exists(img):
        os.remove(img)
    stage = os.path.join(a.work, "stage")
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    for e in entries:
        p = stage + e["path"]
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(e["data"])
    main_entries = [e for e in entries if e.get("phase", 0) == 0]
    spacers = [e for e in entries if e.get("phase") == 1]
    late = [e for e in entries if e.get("phase") == 2]

    if a.fs == "fat":
        run("mkfs.vfat", "-C", "-F", "16" if a.size_mib < 256 else "32", "-s", "4", "-n", "TESTVOL", img, str(a.size_mib * 1024))
        for d in sorted({os.path.dirname(e["path"]) for e in entries if os.path.dirname(e["path"]) != "/"}):
            run("mmd", "-i", img, "::" + d)
        for group in (main_entries, spacers):
            for e in group:
                run("mcopy", "-i", img, stage + e["path"], "::" + e["path"])
            for e in group:
                if e["deleted"]:
                    run("mdel", "-i", img, "::" + e["path"])
        for e in late:
            run("mcopy", "-i", img, stage + e["path"], "::" + e["path"])
            run("mdel", "-i", img, "::" + e["path"])
    elif a.fs == "exfat":
        with open(img, "wb") as f:
            f.truncate(a.size_mib << 20)
        run("mkfs.exfat", "-c", "4K", "-L", "TESTVOL", img)
        vol = ExFat(img)
        for d in sorted({os.path.dirname(e["path"]) for e in entries if os.path.dirname(e["path"]) != "/"}):
            vol.add(d, b"", folder_clusters=2)
        for group in (main_entries, spacers, late):
            for e in group:
                vol.add(e["path"], e["data"], first_free=group is late)
            for e in group:
                if e["deleted"]:
                    vol.delete(e["path"])
        vol.close()
        run("fsck.exfat", "-n", img)  # what was written must be a consistent volume
    elif a.fs == "ext4":
        for e in late + spacers:
            os.remove(stage + e["path"])
        entries = main_entries
        run("mkfs.ext4", "-q", "-F", "-b", "1024", "-d", stage, "-L", "TESTVOL", img, "%dM" % a.size_mib)
        cmds = []
        for e in entries:
            if e["deleted"]:
                # What a kernel delete leaves: no extents, size 0, inode and blocks free.
                p = e["path"]
                out = subprocess.run(["debugfs", "-R", "blocks " + p, img], capture_output=True, text=True).stdout
                blocks = [int(b) for b in out.split()]
                cmds += ["sif %s block[0] 0xF30A" % p] + ["sif %s block[%d] 0" % (p, j) for j in range(3, 15)]
                cmds += ["sif %s size 0" % p, "rm %s" % p] + ["freeb %d" % b for b in blocks]
        if cmds:
            run("debugfs", "-w", "-f", "-", img, stdin="\n".join(cmds).encode())
    elif a.fs == "ntfs":
        with open(img, "wb") as f:
            f.truncate(a.size_mib << 20)
        run("mkntfs", "-q", "-F", "-f", "-L", "TESTVOL", "-c", "4096", img)
        cmds = []
        for d in sorted({os.path.dirname(e["path"]) for e in entries if os.path.dirname(e["path"]) != "/"}):
            cmds.append("mkdir\t" + d)
        for group in (main_entries, spacers, late):
            cmds += ["put\t%s\t%s" % (stage + e["path"], e["path"]) for e in group]
            cmds += ["rm\t" + e["path"] for e in group if e["deleted"]]
        run(a.ntfs_helper, img, stdin="\n".join(cmds).encode())
    elif a.fs == "raw":
        # No file system: files at sector boundaries with noise between them.
        with open(img, "wb") as f:
            for e in main_entries:
                f.write(bytes(rng.getrandbits(8) for _ in range(512 * rng.randrange(1, 4))))
                e["offset"] = f.tell()
                f.write(e["data"])
                pad = (-f.tell()) % 512
                f.write(b"\0" * pad)
            f.write(b"\0" * 4096)
        entries = main_entries
    for e in entries:
        e.pop("data", None)
    with open(a.manifest, "w") as f:
        json.dump(entries, f, indent=1)


if __name__ == "__main__":
    main()
