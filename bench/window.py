#!/usr/bin/env python3
"""How long the main window takes to open and show a settings file of 1,000 entries, against
the same program showing a file of one entry (the difference is the cost of the entries).

Runs tools/kivscreenshot off screen with a temporary HOME: it starts the window as the
program does, opens the file, draws the window once and writes a PNG.
Target: the 1,000 entries cost at most 300 ms.
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time


def write_lbk(path, count):
    blocks = []
    for i in range(count):
        blocks += ["[バックアップ%d]" % (i + 1), "/home/user/書類/プロジェクト%d" % i,
                   "/media/backup/プロジェクト%d" % i, "1", "0", "0\t1\t1\t1\t0\t",
                   "0\t'世代' yyyy-mm-dd\t0\t0\t\t", "0\t", "0\t\t\t", "0\tBackup.zip\t0\t\t",
                   "0\t0\t\tBlowfish\t", "0", "0\t\t\t0\t0\t\t\t0", "0\t", "0", "", "0",
                   "\t\t\t\t", "\t\t", "", "", "", "0", "0", "0", "0"]
    lines = (["KivBackup\tVer.\t3\t0", "[バックアップ設定]", str(count)] + blocks +
             ["[ファイル設定]"] + [""] * (17 * count))
    with open(path, "wb") as out:
        out.write(b"\xff\xfe" + "".join(l + "\r\n" for l in lines).encode("utf-16-le"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kivscreenshot", default="build/kivscreenshot")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, ".config"),
                   QT_QPA_PLATFORM="offscreen")
        files = {}
        for count in (1, 1000):
            files[count] = os.path.join(work, "e%d.lbk" % count)
            write_lbk(files[count], count)
        times = {1: [], 1000: []}
        for _ in range(args.rounds):
            for count in (1, 1000):  # alternating, so drift of the machine hits both
                start = time.monotonic()
                subprocess.run([args.kivscreenshot, os.path.join(work, "w.png"), files[count]],
                               env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                times[count].append(time.monotonic() - start)
        one, many = statistics.median(times[1]), statistics.median(times[1000])
        print("window with 1 entry %.3f s, with 1,000 entries %.3f s: the entries cost %.0f ms "
              "(target <= 300 ms)" % (one, many, (many - one) * 1000))


if __name__ == "__main__":
    main()
