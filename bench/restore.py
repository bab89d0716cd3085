#!/usr/bin/env python3
"""Restore speed against cp and rsync on the same tree, side by side, warm cache.

    bench/restore.py [--kivrestore build/KivRestore] [--work /tmp/kiv-bench] [--rounds 3]

The tree of bench/make-tree.py (20,000 files in 1,000 folders plus 10 files of 8 MiB)
plays the backup of a plain entry. Each round, for each figure, the tools run back to
back; medians are printed with the ratios the issue tracks:
  first restore into an empty folder   KivRestore / (cp -a; sync -f)
  restore with nothing to do           KivRestore / rsync -a
"""
import argparse
import os
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from benchlib import add_common_arguments, ensure_tree, run, write_lbk  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    add_common_arguments(parser, 3)
    parser.add_argument("--kivrestore", default=os.path.join(HERE, "..", "build", "KivRestore"))
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    backup = os.path.join(work, "src")  # the backup to restore from
    ensure_tree(backup, "--files", "20000", "--folders", "1000", "--big", "10", "--big-mib", "8")
    kiv_dest = os.path.join(work, "restored")
    cp_dest = os.path.join(work, "cp")
    rsync_dest = os.path.join(work, "rsync")
    lbk = os.path.join(work, "restore.lbk")
    # The entry backed kiv_dest up into the backup folder; the restore copies it back.
    write_lbk(lbk, kiv_dest, backup)
    kiv = [os.path.abspath(args.kivrestore), "-RESTORE:" + lbk]

    t = {k: [] for k in ["cp", "kiv1", "kivnc", "rsyncnc"]}
    for _ in range(args.rounds):
        for d in (kiv_dest, cp_dest, rsync_dest):
            shutil.rmtree(d, ignore_errors=True)
        t["cp"].append(run(["sh", "-c", 'cp -a "$0" "$1" && sync -f "$1"', backup, cp_dest])[0])
        t["kiv1"].append(run(kiv)[0])
        run(["rsync", "-a", backup + "/", rsync_dest])
        t["kivnc"].append(run(kiv)[0])
        t["rsyncnc"].append(run(["rsync", "-a", backup + "/", rsync_dest])[0])

    m = {k: statistics.median(v) for k, v in t.items()}
    print("medians over %d rounds (seconds)" % args.rounds)
    print("first restore     KivRestore %.3f  cp -a+sync %.3f   ratio kiv/cp %.2f (target <= 1.1)" %
          (m["kiv1"], m["cp"], m["kiv1"] / m["cp"]))
    print("nothing to do     KivRestore %.3f  rsync -a %.3f   ratio kiv/rsync %.2f (target <= 0.5)" %
          (m["kivnc"], m["rsyncnc"], m["kivnc"] / m["rsyncnc"]))


if __name__ == "__main__":
    main()
