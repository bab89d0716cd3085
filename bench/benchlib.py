"""What the benchmark scripts share: running a timed command, touching a share of a tree,
making the tree, and writing a one-entry settings file (.lbk) in the format the programs
read (UTF-16 LE with mark, CR LF, version 3.0)."""

import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def add_common_arguments(parser, rounds):
    """The options every bench takes: the program, the work folder, the rounds."""
    parser.add_argument("--kivbackup", default=os.path.join(HERE, "..", "build", "KivBackup"))
    parser.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "kiv-bench"))
    if rounds:
        parser.add_argument("--rounds", type=int, default=rounds)


def run(argv, **kw):
    """Runs argv; returns (wall seconds, peak RSS in bytes of its largest process, as GNU
    time reports it). Dirty pages of the commands before are flushed first, untimed:
    KivBackup flushes its destination's file system at the end, and must not pay for what
    cp or rsync left."""
    os.sync()
    report = os.path.join(os.environ.get("TMPDIR", "/tmp"), "kiv-bench-time.txt")
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("%s failed (%d): %s" % (argv[0], proc.returncode,
                                          proc.stderr.decode(errors="replace")[-2000:]))
    with open(report) as f:
        peak_kib = int(f.read().split()[-1])
    return wall, peak_kib * 1024


def touch_every(source, step, round_no):
    """Appends a byte to every step-th file (in sorted order) and moves its time ahead."""
    count = 0
    for root, _, names in sorted(os.walk(source)):
        for name in sorted(names):
            count += 1
            if count % step == round_no % step:
                path = os.path.join(root, name)
                with open(path, "ab") as out:
                    out.write(b"!")
                os.utime(path, (time.time() + round_no, time.time() + round_no))


def ensure_tree(source, *make_tree_args):
    """Generates the tree with make-tree.py unless it is complete already."""
    if not os.path.exists(source + ".complete"):
        shutil.rmtree(source, ignore_errors=True)
        subprocess.check_call([sys.executable, os.path.join(HERE, "make-tree.py"), source]
                              + list(make_tree_args))


def add_kivcipher_argument(parser):
    """The raw cipher loop and key helper of cipher.py and decode.py."""
    parser.add_argument("--kivcipher", default=os.path.join(HERE, "..", "build", "bench", "kivcipher"))


def ensure_cipher_tree(work):
    """The tree of the cipher benchmarks: ten 8 MiB files and one empty folder; gives its path."""
    source = os.path.join(work, "cipher-src")
    ensure_tree(source, "--files", "0", "--folders", "1", "--big", "10", "--big-mib", "8")
    return source


def write_lbk(path, source, dest, mirroring=False, always=False, archiver_mode=None,
              high_speed=False, cipher_secret=None):
    """archiver_mode: None for a plain entry, 0 (full) or 1 (incremental) for a zip entry;
    high_speed: the destination is listed from the fast file-check database;
    cipher_secret: an encrypting entry whose key is stored as this text (kivcipher secret)."""
    condition = ("1" if always else "0") + "\t1\t1\t1\t0\t"
    archiver = ("0\tBackup.zip\t0\t\t" if archiver_mode is None
                else "1\tBackup.zip\t%d\t\t" % archiver_mode)
    block = ["[bench]", source, dest, "1", "1" if mirroring else "0", condition,
             "0\t'世代' yyyy-mm-dd\t0\t0\t\t", "1\t" if high_speed else "0\t", "0\t\t\t", archiver,
             "0\t0\t\tBlowfish\t" if cipher_secret is None else "1\t0\t%s\tBlowfish\t" % cipher_secret,
             "0", "0\t\t\t0\t0\t\t\t0", "0\t", "0", "", "0",
             "\t\t\t\t", "\t\t", "", "", "", "0", "0", "0", "0"]
    lines = ["KivBackup\tVer.\t3\t0", "[バックアップ設定]", "1"] + block + ["[ファイル設定]"] + [""] * 17
    with open(path, "wb") as out:
        out.write(b"\xff\xfe" + "".join(l + "\r\n" for l in lines).encode("utf-16-le"))
