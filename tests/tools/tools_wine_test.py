#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Windows build of imagetool and vcdapply under wine.

An output that names an input in another letter case (the same file on Windows),
through a symbolic link or a hard link is refused before anything is written, with
the reason on standard error and exit status 1, and every file stays as it was. A
plain vcdapply run works and refuses to replace its target without -f. On a volume
genisoimage made, put in Form 1 sectors by the encoder below (ECMA-130 annexes A
and B, written apart from the library's), verify accepts every sector, fix-edc
restores single wrong bytes and leaves a sector it cannot prove as it was, and
verify reports an image cut short.

    tools_wine_test.py IMAGETOOL VCDAPPLY SCRATCH RUNNER...

Each run works in a folder of its own inside SCRATCH, named after the test and the
process, and removes it at the end.
"""
import os
import shutil
import subprocess
import sys

SECTOR = 2352


def bcd(value):
    return (value // 10) * 16 + value % 10


def gf_tables():
    exp, log = [0] * 510, [0] * 256
    x = 1
    for i in range(255):
        exp[i] = exp[i + 255] = x
        log[x] = i
        x = ((x << 1) ^ 0x11D) if x & 0x80 else x << 1
    return exp, log


EXP, LOG = gf_tables()


def mul(a, b):
    return 0 if a == 0 or b == 0 else EXP[LOG[a] + LOG[b]]


def parity(data):
    """The two parity bytes of a code word of ECMA-130 annex A: with n = len(data),
    sum c = 0 and sum c[i] * 2^(n + 1 - i) = 0 over the n + 2 bytes."""
    n = len(data)
    plain = weighted = 0
    for i, byte in enumerate(data):
        plain ^= byte
        weighted ^= mul(byte, EXP[(n + 1 - i) % 255])
    p0 = mul(plain ^ weighted, EXP[255 - LOG[3]])  # (b + a) / (1 + 2)
    return p0, p0 ^ plain


EDC_TABLE = []
for value in range(256):
    for _ in range(8):
        value = (value >> 1) ^ (0xD8018001 if value & 1 else 0)
    EDC_TABLE.append(value)


def edc(data):
    crc = 0
    for byte in data:
        crc = (crc >> 8) ^ EDC_TABLE[(crc ^ byte) & 0xFF]
    return crc


def form1_sector(lba, user):
    """A Mode 2 Form 1 sector: EDC over subheaders and data, P and Q over a zero
    header (ECMA-130 annexes A and B), then the header."""
    sector = bytearray(b"\x00" + b"\xff" * 10 + b"\x00" + bytes(4) + b"\x00\x00\x08\x00" * 2 + user)
    sector += edc(sector[16:2072]).to_bytes(4, "little") + bytes(276)
    body = memoryview(sector)[12:]
    for j in range(86):
        body[2064 + j], body[2150 + j] = parity([body[86 * r + j] for r in range(24)])
    for d in range(52):
        m, e = divmod(d, 2)
        body[2236 + d], body[2288 + d] = parity([body[((m + k) % 26) * 86 + 2 * k + e] for k in range(43)])
    frames = lba + 150
    sector[12:16] = bytes([bcd(frames // 4500), bcd(frames // 75 % 60), bcd(frames % 75), 2])
    return bytes(sector)


def raw_image(iso):
    return b"".join(form1_sector(lba, iso[lba * 2048:(lba + 1) * 2048]) for lba in range(len(iso) // 2048))


def snapshot(folder):
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            if not os.path.islink(path):
                with open(path, "rb") as f:
                    files[os.path.relpath(path, folder)] = f.read()
    return files


def check_sectors(scratch, imagetool, failures):
    def run(*arguments):
        done = subprocess.run(imagetool + list(arguments), cwd=scratch, capture_output=True)
        return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")

    status, out, err = run("verify", "game.cue")
    if status != 0 or "Every data sector is good." not in out or err:
        failures.append("verify of the encoder's image: exit %d, %r, %r" % (status, out, err))
    path = os.path.join(scratch, "game.bin")
    with open(path, "rb") as f:
        original = f.read()
    damaged = bytearray(original)
    flips = [(20, 24 + 700), (21, 16), (22, 2073), (23, 12 + 86 * 3 + 40), (23, 12 + 86 * 10 + 40)]
    flips += [(30, 24 + i) for i in range(1000)]
    for lba, offset in flips:
        damaged[lba * SECTOR + offset] ^= 0x5A
    with open(path, "wb") as f:
        f.write(damaged)
    status, out, err = run("fix-edc", "game.cue")
    with open(path, "rb") as f:
        fixed = f.read()
    kept = slice(30 * SECTOR, 31 * SECTOR)
    if (status != 1 or "4 sectors corrected from their parity" not in out or "1 sectors keep faults" not in err
            or fixed[kept] != damaged[kept] or fixed[:kept.start] + fixed[kept.stop:] != original[:kept.start] +
            original[kept.stop:]):
        failures.append("fix-edc: exit %d, %r, %r" % (status, out, err))

    with open(os.path.join(scratch, "cut.bin"), "wb") as f:
        f.write(original[:len(original) - 5 * SECTOR - 100])
    status, out, err = run("verify", "cut.bin")
    if status != 1 or "partial sector" not in err or "6 sectors are missing" not in err:
        failures.append("verify of an image cut short: exit %d, %r, %r" % (status, out, err))
    status, out, err = run("rebuild", "game.cue", "out\\new.bin")
    sheet = os.path.join(scratch, "out", "new.cue")
    if (status != 0 or err or not os.path.exists(sheet) or os.path.exists(os.path.join(scratch, "out", "~new.tmp"))
            or open(sheet, "rb").read().split(b"\r\n")[0] != b'FILE "new.bin" BINARY'):
        failures.append("rebuild into another folder: exit %d, %r, %r" % (status, out, err))
    status, out, err = run("list", "missing.bin")
    if status != 1 or out or "missing.bin" not in err:
        failures.append("list of a missing image: exit %d, %r, %r" % (status, out, err))


def main():
    imagetool, vcdapply = (os.path.abspath(path) for path in sys.argv[1:3])
    scratch = os.path.join(os.path.abspath(sys.argv[3]), "tools_wine-%d" % os.getpid())
    shutil.rmtree(scratch, ignore_errors=True)
    try:
        return check(imagetool, vcdapply, scratch, sys.argv[4:])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def check(imagetool, vcdapply, scratch, runner):
    os.makedirs(os.path.join(scratch, "tree"))
    with open(os.path.join(scratch, "tree", "SYSTEM.CNF"), "wb") as f:
        f.write(b"BOOT = cdrom:\\MAIN.EXE;1\r\n")
    subprocess.run(["genisoimage", "-quiet", "-sysid", "PLAYSTATION", "-V", "ALIASES", "-o", "made.iso", "tree"],
                   cwd=scratch, check=True)
    with open(os.path.join(scratch, "made.iso"), "rb") as f:
        image = raw_image(f.read())
    with open(os.path.join(scratch, "game.bin"), "wb") as f:
        f.write(image)
    with open(os.path.join(scratch, "game.cue"), "wb") as f:
        f.write(b'FILE "game.bin" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n')
    source = bytes((i * 7 + i // 251) & 0xFF for i in range(60000))
    target = source[:30000] + bytes(range(256)) * 20 + source[30000:]
    for name, data in (("source.bin", source), ("wanted.bin", target)):
        with open(os.path.join(scratch, name), "wb") as f:
            f.write(data)
    subprocess.run(["xdelta3", "-e", "-s", "source.bin", "wanted.bin", "patch.vcd"], cwd=scratch, check=True)
    os.makedirs(os.path.join(scratch, "sub"))
    os.symlink(os.path.join(scratch, "game.bin"), os.path.join(scratch, "sub", "link.bin"))
    os.link(os.path.join(scratch, "source.bin"), os.path.join(scratch, "sub", "hard.bin"))

    tools = {"imagetool": imagetool, "vcdapply": vcdapply}
    # tool, arguments, what stderr must say
    refused = [
        ("imagetool", ["rebuild", "game.cue", "GAME.BIN"], "under another name"),
        ("imagetool", ["rebuild", "game.cue", "Game"], "under another name"),  # its sheet: GAME.cue
        ("imagetool", ["rebuild", "game.cue", "sub\\link.bin"], "under another name"),
        ("imagetool", ["extract", "game.cue", "SYSTEM.CNF", "GAME.CUE"], "under another name"),
        ("imagetool", ["rebuild", "game.cue", "out.cue"], "may not have the extension .cue"),
        ("vcdapply", ["-f", "source.bin", "patch.vcd", "SOURCE.BIN"], "under another name"),
        ("vcdapply", ["-f", "source.bin", "patch.vcd", "Patch.Vcd"], "under another name"),
        ("vcdapply", ["-f", "source.bin", "patch.vcd", "sub\\hard.bin"], "under another name"),
    ]
    failures = []
    before = snapshot(scratch)
    for tool, arguments, says in refused:
        done = subprocess.run(runner + [tools[tool]] + arguments, cwd=scratch, capture_output=True)
        err = done.stderr.decode("utf-8", "replace")
        if done.returncode != 1 or says not in err or snapshot(scratch) != before:
            failures.append("%s %s: exit %d, stderr %r, out %r" % (tool, " ".join(arguments), done.returncode, err,
                                                                    done.stdout.decode("utf-8", "replace")))

    def run_vcdapply(*arguments):
        return subprocess.run(runner + [vcdapply] + list(arguments), cwd=scratch, capture_output=True)

    def read(name):
        path = os.path.join(scratch, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    done = run_vcdapply("source.bin", "patch.vcd", "out.bin")
    if done.returncode != 0 or read("out.bin") != target:
        failures.append("vcdapply source.bin patch.vcd out.bin: exit %d, %r" % (done.returncode, done.stderr))
    done = run_vcdapply("source.bin", "patch.vcd", "OUT.BIN")
    if done.returncode != 1 or b"already exists; add -f" not in done.stderr:
        failures.append("vcdapply over an existing target without -f: exit %d" % done.returncode)
    done = run_vcdapply("-f", "game.bin", "patch.vcd", "out.bin")
    kept = read("out.bin") == target
    if done.returncode != 1 or not kept or read("out.bin.part") is not None:
        failures.append("vcdapply with a wrong source: exit %d, earlier target kept: %s" % (done.returncode, kept))

    check_sectors(scratch, runner + [imagetool], failures)
    for failure in failures:
        print("FAIL: " + failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
