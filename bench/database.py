#!/usr/bin/env python3
"""The fast file-check database against a plain listing of the source, side by side.

    bench/database.py [--kivbackup build/KivBackup] [--work /tmp/kiv-bench] [--rounds 5]

Tree: 20,000 files in 1,000 folders plus 10 files of 8 MiB (the tree of bench/backup.py).
A no-change mirroring run whose destination comes from the database reads only the source,
so its yardstick is `find SRC -printf '%s %T@\\n'`; the same run with a scanned destination
and rsync are printed beside it.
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
    add_common_arguments(parser, 5)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    source = os.path.join(work, "src")
    ensure_tree(source, "--files", "20000", "--folders", "1000", "--big", "10", "--big-mib", "8")
    exe = os.path.abspath(args.kivbackup)
    db_dest, scan_dest = os.path.join(work, "kivdb"), os.path.join(work, "kivscan")
    rsync_dest = os.path.join(work, "rsync")
    database = os.path.join(work, "FileList.his")
    db_lbk, scan_lbk = os.path.join(work, "db.lbk"), os.path.join(work, "scan.lbk")
    write_lbk(db_lbk, source, db_dest, mirroring=True, high_speed=True)
    write_lbk(scan_lbk, source, scan_dest, mirroring=True)
    with_db = [exe, "-AUTO:" + db_lbk, "-FILELISTDB:" + database]
    scanned = [exe, "-AUTO:" + scan_lbk]

    for d in (db_dest, scan_dest, rsync_dest):
        shutil.rmtree(d, ignore_errors=True)
    if os.path.exists(database):
        os.remove(database)
    run(with_db)
    run(scanned)
    run(["rsync", "-a", source + "/", rsync_dest])

    t = {k: [] for k in ["db", "find", "scan", "rsync"]}
    for _ in range(args.rounds):
        t["db"].append(run(with_db)[0])
        t["find"].append(run(["find", source, "-printf", "%s %T@\\n"])[0])
        t["scan"].append(run(scanned)[0])
        t["rsync"].append(run(["rsync", "-a", "--delete", source + "/", rsync_dest])[0])
    m = {k: statistics.median(v) for k, v in t.items()}
    print("medians over %d rounds (seconds)" % args.rounds)
    print("no-change, database  KivBackup %.3f  find SRC %.3f   ratio kiv/find %.2f" %
          (m["db"], m["find"], m["db"] / m["find"]))
    print("no-change, scanned   KivBackup %.3f  rsync --delete %.3f   database/scanned %.2f" %
          (m["scan"], m["rsync"], m["db"] / m["scan"]))


if __name__ == "__main__":
    main()
