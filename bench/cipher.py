#!/usr/bin/env python3
"""Encrypted first copy against a one-thread raw Blowfish-CBC loop over the same files, side
by side, warm cache.

    bench/cipher.py [--kivbackup build/KivBackup] [--kivcipher build/bench/kivcipher]
                    [--work /tmp/kiv-bench] [--rounds 5]

Tree: the ten 8 MiB files of the backup benchmark (make-tree.py --files 0 --big 10).
Each round the raw loop (kivcipher raw: Crypto++ CBC over 64 KiB chunks, then a flush of its
destination's file system) and KivBackup's encrypted first copy into an empty destination
(which ends with the same flush) run back to back; medians are printed with the ratio the
issue tracks:
  encrypted first copy   KivBackup / raw one-thread loop   (target <= 0.75)
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from benchlib import add_common_arguments, add_kivcipher_argument, ensure_cipher_tree, run, write_lbk  # noqa: E402
KEY = "bench key"
MIB = 10 * 8


def main():
    parser = argparse.ArgumentParser()
    add_common_arguments(parser, 5)
    add_kivcipher_argument(parser)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    source = ensure_cipher_tree(work)
    kiv_dest = os.path.join(work, "cipher-kiv")
    raw_dest = os.path.join(work, "cipher-raw")
    lbk = os.path.join(work, "cipher.lbk")
    kivcipher = os.path.abspath(args.kivcipher)
    secret = subprocess.check_output([kivcipher, "secret", KEY], text=True).strip()
    write_lbk(lbk, source, kiv_dest, cipher_secret=secret)
    kiv = [os.path.abspath(args.kivbackup), "-AUTO:" + lbk]

    t = {"raw": [], "kiv": []}
    for _ in range(args.rounds):
        for d in (kiv_dest, raw_dest):
            shutil.rmtree(d, ignore_errors=True)
        os.makedirs(raw_dest)
        t["raw"].append(run([kivcipher, "raw", source, raw_dest, KEY])[0])
        t["kiv"].append(run(kiv)[0])

    m = {k: statistics.median(v) for k, v in t.items()}
    print("medians over %d rounds (seconds)" % args.rounds)
    print("encrypted first copy  KivBackup %.3f (%.0f MB/s)  raw one-thread loop %.3f (%.0f MB/s)"
          "   ratio kiv/raw %.2f" %
          (m["kiv"], MIB * 1.048576 / m["kiv"], m["raw"], MIB * 1.048576 / m["raw"],
           m["kiv"] / m["raw"]))


if __name__ == "__main__":
    main()
