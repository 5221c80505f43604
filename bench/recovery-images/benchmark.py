#!/usr/bin/python3
"""Recall and precision of file recovery on images made by make_disk.py (run by hand, not a test).

benchmark.py --bin BUILD/bin/thimbleshorepro [--work DIR] [--size-mib M] [--files N] [--seed S]
             [--fs fat32,fat16,ext4,ntfs] [--no-others] [--reuse]

For each file system: builds an image, then runs
  ours         thimbleshorepro --headless --image IMG --target OUT --all-types --keep-structure
  photorec     photorec /d OUT /cmd IMG freespace,search          (testdisk package)
  tsk_recover  tsk_recover IMG OUT (deleted files only)           (sleuthkit package)
and prints per tool: recall (deleted files of the truth that came back byte for byte), precision
(outputs equal to some real file of the image / all outputs), empty outputs, files at their
original path, and the run time. --reuse keeps images (and their truth) already in the work folder, so
that two builds can be compared on the same images.
"""
import argparse, hashlib, json, os, shutil, subprocess, sys, time

HERE = os.path.dirname(os.path.abspath(__file__))


def hashes(folder):
    out = []
    for root, _, files in os.walk(folder):
        for f in files:
            p = os.path.join(root, f)
            if f.endswith(".xml") and f.startswith("report") or f == "photorec.log":
                continue
            data = open(p, "rb").read()
            out.append((os.path.relpath(p, folder), hashlib.sha256(data).hexdigest(), len(data)))
    return out


def run_tool(name, image, out, binary, env):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    t = time.time()
    if name == "ours":
        cmd = [binary, "--headless", "--image", image, "--target", out, "--all-types", "--keep-structure"]
    elif name == "photorec":
        cmd = ["photorec", "/log", "/d", os.path.join(out, "r"), "/cmd", image, "freespace,search"]
    else:
        cmd = ["tsk_recover", image, out]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, cwd=out)
    return time.time() - t, r.stdout.decode(errors="replace")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--work", default="/tmp/recovery-bench")
    ap.add_argument("--size-mib", type=int, default=256)
    ap.add_argument("--files", type=int, default=330)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--fs", default="fat32,fat16,ext4,ntfs")
    ap.add_argument("--no-others", action="store_true")
    ap.add_argument("--reuse", action="store_true")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    env = dict(os.environ, ZELVANTO_REGISTRY=os.path.join(a.work, "registry.db"))
    tools = ["ours"] + ([] if a.no_others else ["photorec", "tsk_recover"])
    print("| image | tool | recall | precision | empty outputs | at original path | seconds |")
    print("|---|---|---|---|---|---|---|")
    for fs in a.fs.split(","):
        image = os.path.join(a.work, fs + ".img")
        truth_file = os.path.join(a.work, fs + ".json")
        if not (a.reuse and os.path.exists(image) and os.path.exists(truth_file)):
            subprocess.run([sys.executable, os.path.join(HERE, "make_disk.py"), "--fs", fs, "--out", image, "--truth", truth_file,
                            "--size-mib", str(a.size_mib), "--files", str(a.files), "--seed", str(a.seed)],
                           check=True, stdout=subprocess.DEVNULL)
        truth = json.load(open(truth_file))
        wanted = {d["sha256"]: d["path"] for d in truth["deleted"]}
        real = set(wanted) | {d["sha256"] for d in truth["live"] + truth.get("earlier", [])}
        for tool in tools:
            out = os.path.join(a.work, "%s-%s" % (fs, tool))
            seconds, _ = run_tool(tool, image, out, a.bin, env)
            got = hashes(out)
            found = {h for _, h, _ in got if h in wanted}
            exact = sum(1 for _, h, _ in got if h in real)
            empty = sum(1 for _, _, n in got if n == 0)
            placed = sum(1 for p, h, _ in got if h in wanted and "/" + p == wanted[h])
            print("| %s | %s | %d %% (%d/%d) | %d %% (%d/%d) | %d | %d | %.1f |" % (
                fs, tool, 100 * len(found) // max(1, len(wanted)), len(found), len(wanted),
                100 * exact // max(1, len(got)), exact, len(got), empty, placed, seconds), flush=True)


main()
