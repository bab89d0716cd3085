#!/usr/bin/env python3
"""What showing a run costs: `KivBackup -BACKUP:x.lbk -NORESULT` (the window program, off
screen) against `KivBackup -AUTO:x.lbk` over the same first copy, plus the progress
window's repaints per second and how long a stop takes to end the run, also in the middle
of a 4 GiB file (bench/kivvisible).

Tree: 20,000 files in 1,000 folders plus 10 files of 8 MiB (bench/make-tree.py).
Targets: visible <= 1.05 x unattended + 0.5 s for the window; at most 20 repaints a
second; stop ends the run within 1 s.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import add_common_arguments, ensure_tree, run, write_lbk  # noqa: E402

FILES = 20000


def main():
    parser = argparse.ArgumentParser()
    add_common_arguments(parser, 3)
    parser.add_argument("--kivvisible", default=os.path.join(os.path.dirname(
        os.path.abspath(__file__)), "..", "build", "kivvisible"))
    args = parser.parse_args()
    source = os.path.join(args.work, "tree")
    ensure_tree(source, "--files", str(FILES), "--folders", "1000", "--big", "10", "--big-mib", "8")
    dest = os.path.join(args.work, "visible-dest")
    lbk = os.path.join(args.work, "visible.lbk")
    write_lbk(lbk, source, dest)
    with tempfile.TemporaryDirectory() as home:
        # A home of its own: the window program keeps its state there, not in the user's.
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), QT_QPA_PLATFORM="offscreen")
        times = {"auto": [], "visible": []}
        for _ in range(args.rounds):
            for kind in ("auto", "visible"):  # alternating, so drift hits both
                shutil.rmtree(dest, ignore_errors=True)
                option = ["-AUTO:" + lbk] if kind == "auto" else ["-BACKUP:" + lbk, "-NORESULT"]
                wall, _ = run([args.kivbackup] + option, env=env)
                times[kind].append(wall)
        auto, visible = statistics.median(times["auto"]), statistics.median(times["visible"])
        limit = 1.05 * auto + 0.5
        print("first copy: -AUTO %.2f s, -BACKUP -NORESULT %.2f s, ratio %.3f (limit %.2f s): %s"
              % (auto, visible, visible / auto, limit, "ok" if visible <= limit else "OVER"))

        shutil.rmtree(dest, ignore_errors=True)
        full = json.loads(subprocess.run([args.kivvisible, lbk], env=env, check=True,
                                         capture_output=True, text=True).stdout)
        print("progress window: %d repaints in %.2f s = %.1f a second (limit 20): %s"
              % (full["repaints"], full["seconds"], full["repaints_per_second"],
                 "ok" if full["repaints_per_second"] <= 20 else "OVER"))

        # Stop 1 s into copying one 4 GiB file of real data (a sparse one would be copied
        # by its few data segments at once).
        big_source = os.path.join(args.work, "visible-big")
        big_file = os.path.join(big_source, "big.bin")
        os.makedirs(big_source, exist_ok=True)
        if not os.path.exists(big_file) or os.path.getsize(big_file) != 4 << 30:
            block = bytes(range(256)) * (32 << 10)  # 8 MiB
            with open(big_file + ".part", "wb") as out:
                for _ in range(512):
                    out.write(block)
            os.rename(big_file + ".part", big_file)
        big_dest = os.path.join(args.work, "visible-big-dest")
        shutil.rmtree(big_dest, ignore_errors=True)
        big_lbk = os.path.join(args.work, "visible-big.lbk")
        write_lbk(big_lbk, big_source, big_dest)
        stop = json.loads(subprocess.run([args.kivvisible, big_lbk, "1000"], env=env, check=True,
                                         capture_output=True, text=True).stdout)
        leftovers = [n for _, _, names in os.walk(big_dest) for n in names] if os.path.isdir(big_dest) else []
        print("stop in a 4 GiB file: run ended %.3f s after stop (limit 1 s): %s; files left: %s"
              % (stop["stop_latency"], "ok" if 0 <= stop["stop_latency"] <= 1 else "OVER",
                 leftovers or "none"))
        shutil.rmtree(big_dest, ignore_errors=True)


if __name__ == "__main__":
    main()
