#!/usr/bin/env python3
"""Zip entries against zip(1) on the same tree, warm cache.

    bench/zip.py [--kivbackup build/KivBackup] [--work /tmp/kiv-zip-bench] [--rounds 3]

Tree: 20,000 files in 1,000 folders (bench/make-tree.py). Figures, as medians:
  full-mode backup into a new archive      KivBackup / zip -qr -6, and archive size ratio
  incremental run, 10 files changed        KivBackup / KivBackup full rebuild
"""
import argparse
import os
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from benchlib import add_common_arguments, ensure_tree, run, touch_every, write_lbk  # noqa: E402
FILES = 20000


def main():
    parser = argparse.ArgumentParser()
    add_common_arguments(parser, 3)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    source = os.path.join(work, "src")
    ensure_tree(source, "--files", str(FILES), "--folders", "1000")
    full_dest = os.path.join(work, "full")
    inc_dest = os.path.join(work, "inc")
    zip_out = os.path.join(work, "zip.zip")
    full_lbk = os.path.join(work, "full.lbk")
    inc_lbk = os.path.join(work, "inc.lbk")
    write_lbk(full_lbk, source, full_dest, always=True, archiver_mode=0)
    write_lbk(inc_lbk, source, inc_dest, mirroring=True, archiver_mode=1)
    kiv = os.path.abspath(args.kivbackup)

    t = {k: [] for k in ["zip", "full", "inc"]}
    for r in range(1, args.rounds + 1):
        for d in (full_dest, inc_dest):
            shutil.rmtree(d, ignore_errors=True)
        if os.path.exists(zip_out):
            os.remove(zip_out)
        t["zip"].append(run(["zip", "-qr", "-6", zip_out, "."], cwd=source)[0])
        t["full"].append(run([kiv, "-AUTO:" + full_lbk])[0])
        run([kiv, "-AUTO:" + inc_lbk])
        touch_every(source, 2000, r)
        t["inc"].append(run([kiv, "-AUTO:" + inc_lbk])[0])

    m = {k: statistics.median(v) for k, v in t.items()}
    kiv_size = os.path.getsize(os.path.join(full_dest, "Backup.zip"))
    zip_size = os.path.getsize(zip_out)
    print("medians over %d rounds (seconds)" % args.rounds)
    print("full mode      KivBackup %.3f  zip -qr -6 %.3f   ratio %.2f   size %d / %d = %.3f" %
          (m["full"], m["zip"], m["full"] / m["zip"], kiv_size, zip_size, kiv_size / zip_size))
    print("10 changed     KivBackup %.3f   ratio to full rebuild %.2f" % (m["inc"], m["inc"] / m["full"]))


if __name__ == "__main__":
    main()
