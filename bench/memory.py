#!/usr/bin/env python3
"""Peak memory of a normal and a memory-saving run over a large tree, beside rsync.

    bench/memory.py [--kivbackup build/KivBackup] [--work /tmp/kiv-bench] [--files 200000]

Tree: FILES small files (at most 64 bytes) in folders of 1,000 files. Each tool backs the
tree up into an empty destination, then runs once more with nothing to do; the peak
resident memory of each run (GNU time) and the bytes per file are printed. A memory-saving
run holds one folder at a time, so its peak must not grow with the tree.
"""
import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from benchlib import add_common_arguments, ensure_tree, run, write_lbk  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    add_common_arguments(parser, 0)
    parser.add_argument("--files", type=int, default=200000)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    source = os.path.join(work, "large%d" % args.files)
    ensure_tree(source, "--files", str(args.files), "--folders", str(max(1, args.files // 1000)),
                "--max-size", "64")
    exe = os.path.abspath(args.kivbackup)
    rows = []
    for name, extra in (("normal", []), ("memory-saving", ["-SILENTMEMSAVE"])):
        dest = os.path.join(work, "large-" + name)
        shutil.rmtree(dest, ignore_errors=True)
        lbk = os.path.join(work, "large-%s.lbk" % name)
        write_lbk(lbk, source, dest, mirroring=True)
        first = run([exe, "-AUTO:" + lbk] + extra)
        again = run([exe, "-AUTO:" + lbk] + extra)
        rows.append((name, first, again))
        shutil.rmtree(dest, ignore_errors=True)
    dest = os.path.join(work, "large-rsync")
    shutil.rmtree(dest, ignore_errors=True)
    rows.append(("rsync -a --delete", run(["rsync", "-a", "--delete", source + "/", dest]),
                 run(["rsync", "-a", "--delete", source + "/", dest])))
    shutil.rmtree(dest, ignore_errors=True)

    print("%d files; seconds and peak MiB (bytes per file)" % args.files)
    for name, (wall1, mem1), (wall2, mem2) in rows:
        print("%-18s first %.2f s %6.1f MiB (%4.0f B/file)   no-change %.2f s %6.1f MiB (%4.0f B/file)" %
              (name, wall1, mem1 / 2**20, mem1 / args.files, wall2, mem2 / 2**20, mem2 / args.files))


if __name__ == "__main__":
    main()
