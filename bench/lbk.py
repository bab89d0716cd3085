"""Writes a one-entry settings file (.lbk) for the benchmarks, in the format the programs
read: UTF-16 LE with mark, CR LF, current version 3.0."""


def write_lbk(path, source, dest, mirroring=False, always=False, archiver_mode=None):
    """archiver_mode: None for a plain entry, 0 (full) or 1 (incremental) for a zip entry."""
    condition = ("1" if always else "0") + "\t1\t1\t1\t0\t"
    archiver = ("0\tBackup.zip\t0\t\t" if archiver_mode is None
                else "1\tBackup.zip\t%d\t\t" % archiver_mode)
    block = ["[bench]", source, dest, "1", "1" if mirroring else "0", condition,
             "0\t'世代' yyyy-mm-dd\t0\t0\t\t", "0\t", "0\t\t\t", archiver,
             "0\t0\t\tBlowfish\t", "0", "0\t\t\t0\t0\t\t\t0", "0\t", "0", "", "0",
             "\t\t\t\t", "\t\t", "", "", "", "0", "0", "0", "0"]
    lines = ["KivBackup\tVer.\t3\t0", "[バックアップ設定]", "1"] + block + ["[ファイル設定]"] + [""] * 17
    with open(path, "wb") as out:
        out.write(b"\xff\xfe" + "".join(l + "\r\n" for l in lines).encode("utf-16-le"))
