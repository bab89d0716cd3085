#!/usr/bin/env python3
"""Backup speed and memory against cp and rsync on the same tree, side by side, warm cache.

    bench/backup.py [--kivbackup build/KivBackup] [--work /tmp/kiv-bench] [--rounds 3]

Tree: 20,000 files in 1,000 folders plus 10 files of 8 MiB (bench/make-tree.py).
Each round, for each figure, the tools run back to back; medians are printed with the
ratios the issue tracks:
  first backup into an empty destination   KivBackup / (cp -a; sync -f)
  no-change rerun with mirroring            KivBackup / rsync -a --delete  (and / find over both trees)
  1 % of the files touched                  KivBackup / rsync -a --delete
  peak memory of the no-change run          KivBackup / rsync, and bytes per file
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
    ensure_tree(source, "--files", str(FILES), "--folders", "1000", "--big", "10", "--big-mib", "8")
    kiv_dest = os.path.join(work, "kiv")
    cp_dest = os.path.join(work, "cp")
    rsync_dest = os.path.join(work, "rsync")
    lbk = os.path.join(work, "bench.lbk")
    write_lbk(lbk, source, kiv_dest, mirroring=True)
    kiv = [os.path.abspath(args.kivbackup), "-AUTO:" + lbk]

    t = {k: [] for k in ["cp", "kiv1", "rsync1", "kivnc", "rsyncnc", "find", "kivt", "rsynct",
                         "memkiv", "memrsync"]}
    for r in range(1, args.rounds + 1):
        for d in (kiv_dest, cp_dest, rsync_dest):
            shutil.rmtree(d, ignore_errors=True)
        t["cp"].append(run(["sh", "-c", 'cp -a "$0" "$1" && sync -f "$1"', source, cp_dest])[0])
        t["kiv1"].append(run(kiv)[0])
        t["rsync1"].append(run(["rsync", "-a", source + "/", rsync_dest])[0])
        wall, mem = run(kiv)
        t["kivnc"].append(wall)
        t["memkiv"].append(mem)
        wall, mem = run(["rsync", "-a", "--delete", source + "/", rsync_dest])
        t["rsyncnc"].append(wall)
        t["memrsync"].append(mem)
        t["find"].append(run(["find", source, kiv_dest, "-printf", "%s %T@\\n"])[0])
        touch_every(source, 100, r)
        t["kivt"].append(run(kiv)[0])
        t["rsynct"].append(run(["rsync", "-a", "--delete", source + "/", rsync_dest])[0])

    m = {k: statistics.median(v) for k, v in t.items()}
    print("medians over %d rounds (seconds; memory in MiB)" % args.rounds)
    print("first backup      KivBackup %.3f  cp -a+sync %.3f  rsync -a %.3f   ratio kiv/cp %.2f" %
          (m["kiv1"], m["cp"], m["rsync1"], m["kiv1"] / m["cp"]))
    print("no-change mirror  KivBackup %.3f  rsync --delete %.3f  find both %.3f   ratio kiv/rsync %.2f  kiv/find %.2f" %
          (m["kivnc"], m["rsyncnc"], m["find"], m["kivnc"] / m["rsyncnc"], m["kivnc"] / m["find"]))
    print("1%% touched        KivBackup %.3f  rsync --delete %.3f   ratio kiv/rsync %.2f" %
          (m["kivt"], m["rsynct"], m["kivt"] / m["rsynct"]))
    print("peak memory       KivBackup %.1f  rsync %.1f   ratio kiv/rsync %.2f   KivBackup bytes/file %.0f" %
          (m["memkiv"] / 2**20, m["memrsync"] / 2**20, m["memkiv"] / m["memrsync"],
           m["memkiv"] / (FILES + 10)))


if __name__ == "__main__":
    main()
