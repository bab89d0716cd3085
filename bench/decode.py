#!/usr/bin/env python3
"""KivDecode against a one-thread raw Blowfish-CBC decryption loop over the same files, side
by side, warm cache.

    bench/decode.py [--kivdecode build/KivDecode] [--kivcipher build/bench/kivcipher]
                    [--work /tmp/kiv-bench] [--rounds 5]

Tree: the ten 8 MiB files of the cipher benchmark (make-tree.py --files 0 --big 10),
encrypted once with the raw loop (whole blocks only, so the suite's format exactly).
Each round, back to back, each ending with a flush of its destination's file system:
  raw     kivcipher rawdecode: Crypto++ CBC decryption over 64 KiB chunks, one thread
  files   KivDecode -DECODE:file for each of the ten files: decoded one after another
  folder  KivDecode -DECODE:folder: the files of one folder, several at once
Medians are printed with the ratios the issue tracks (throughput, KivDecode / raw):
  files   target >= 0.8        folder   more, where the machine has cores to spare
KivDecode runs without a display, with its key saved in a KivDecode.ini of its own.
"""
import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from benchlib import add_common_arguments, add_kivcipher_argument, ensure_cipher_tree, run  # noqa: E402
KEY = "bench key"
MIB = 10 * 8


def main():
    parser = argparse.ArgumentParser()
    add_common_arguments(parser, 5)
    parser.add_argument("--kivdecode", default=os.path.join(HERE, "..", "build", "KivDecode"))
    add_kivcipher_argument(parser)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    source = ensure_cipher_tree(work)
    kivcipher = os.path.abspath(args.kivcipher)
    encrypted = os.path.join(work, "decode-enc")
    if not os.path.exists(encrypted + ".complete"):
        shutil.rmtree(encrypted, ignore_errors=True)
        os.makedirs(encrypted)
        subprocess.check_call([kivcipher, "raw", source, encrypted, KEY])
        open(encrypted + ".complete", "w").close()
    files = sorted(os.path.join(root, name) for root, _, names in os.walk(encrypted) for name in names)
    raw_dest = os.path.join(work, "decode-raw")
    kiv_dest = os.path.join(work, "decode-kiv")

    config = os.path.join(work, "decode-config")
    settings = os.path.join(config, "Trellmoor", "KivBackup")
    os.makedirs(settings, exist_ok=True)
    secret = subprocess.check_output([kivcipher, "decodesecret", KEY], text=True).strip()
    with open(os.path.join(settings, "KivDecode.ini"), "w") as out:
        out.write("[Folder]\r\nDecode=%s\r\n[Cipher]\r\nKey=%s\r\n" % (kiv_dest, secret))
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["XDG_CONFIG_HOME"] = config
    kiv = [os.path.abspath(args.kivdecode), "-APPDATAFOLDER"]

    t = {"raw": [], "files": [], "folder": []}
    for _ in range(args.rounds):
        for d in (kiv_dest, raw_dest):
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
        t["raw"].append(run([kivcipher, "rawdecode", encrypted, raw_dest, KEY])[0])
        t["files"].append(run(kiv + ["-DECODE:" + f for f in files], env=env)[0])
        shutil.rmtree(kiv_dest)
        os.makedirs(kiv_dest)
        t["folder"].append(run(kiv + ["-DECODE:" + encrypted], env=env)[0])

    # The last folder decode gave back the plain tree.
    for f in files:
        relative = os.path.relpath(f, encrypted)
        if not filecmp.cmp(os.path.join(source, relative),
                           os.path.join(kiv_dest, os.path.basename(encrypted), relative), shallow=False):
            sys.exit("decoded file differs: " + relative)
    m = {k: statistics.median(v) for k, v in t.items()}
    print("medians over %d rounds (seconds), %d MiB" % (args.rounds, MIB))
    print("raw one-thread loop   %.3f (%.0f MB/s)" % (m["raw"], MIB * 1.048576 / m["raw"]))
    for name, what in (("files", "one file after another"), ("folder", "a folder, files at once")):
        print("KivDecode %-24s %.3f (%.0f MB/s)   throughput ratio kiv/raw %.2f" %
              (what, m[name], MIB * 1.048576 / m[name], m["raw"] / m[name]))


if __name__ == "__main__":
    main()
