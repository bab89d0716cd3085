#!/usr/bin/env python3
"""Generates a benchmark tree: FILES small files spread over FOLDERS folders (two levels),
plus BIG files of BIG_MIB MiB each. Contents are deterministic, sizes vary.

    make-tree.py DIR --files 20000 --folders 1000 --big 10 --big-mib 8 [--max-size 16384]
"""
import argparse
import os


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--folders", type=int, default=1000)
    parser.add_argument("--big", type=int, default=0)
    parser.add_argument("--big-mib", type=int, default=8)
    parser.add_argument("--max-size", type=int, default=16384)
    args = parser.parse_args()

    os.makedirs(args.dir, exist_ok=True)
    tops = max(1, int(args.folders ** 0.5))
    folders = []
    for i in range(args.folders):
        path = os.path.join(args.dir, "top%03d" % (i % tops), "sub%04d" % i)
        os.makedirs(path, exist_ok=True)
        folders.append(path)
    block = bytes(range(256)) * 64  # 16 KiB pattern
    for i in range(args.files):
        size = (i * 7919) % args.max_size
        with open(os.path.join(folders[i % len(folders)], "file%06d.dat" % i), "wb") as out:
            out.write(block[:size])
    big = os.urandom(1 << 20)
    for i in range(args.big):
        with open(os.path.join(args.dir, "big%02d.bin" % i), "wb") as out:
            for _ in range(args.big_mib):
                out.write(big)
    # The marker stands beside the tree, so that it is not part of what is copied.
    open(args.dir.rstrip("/") + ".complete", "w").close()


if __name__ == "__main__":
    main()
